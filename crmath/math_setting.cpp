/*
 * Matches one environment variable against two accepted words, and only an exact correctlyRounded
 * gives true.
 */
#include "crmath/math_setting.h"

#include <cstdlib>
#include <cstring>

#include "frame/setting_warnings.h"

namespace frame::math {

bool correctlyRoundedConfigured() {
    const char* text = std::getenv("MEXKERNELS_MATH");
    // The null test must come first: getenv gives null for an unset variable, which strcmp cannot
    // take.
    if (!text || !*text || std::strcmp(text, "system") == 0) return false;
    if (std::strcmp(text, "correctlyRounded") == 0) return true;
    // The comparisons are case-sensitive, so "System" also lands here and warns.
    warnAboutSetting("MEXKERNELS_MATH", text,
                     "neither system nor correctlyRounded: the C library's exp and log (system) are used");
    return false;
}

}  // namespace frame::math
