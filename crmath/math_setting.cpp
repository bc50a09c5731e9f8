#include "crmath/math_setting.h"

#include <cstdlib>
#include <cstring>

namespace frame::math {

bool correctlyRoundedConfigured() {
    const char* text = std::getenv("MEXKERNELS_MATH");
    return text && std::strcmp(text, "correctlyRounded") == 0;
}

}  // namespace frame::math
