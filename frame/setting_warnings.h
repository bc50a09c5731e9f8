// Warnings about the environment settings (MEXKERNELS_NUM_THREADS,
// MEXKERNELS_MATH), host-free: the code that reads a setting records a
// value it cannot take, and the host layer issues what is pending as a host
// warning on the calling thread. A value is warned of once per process, so
// a loop of calls under a bad setting gives one warning, not one a call.
#pragma once

#include "frame/export.h"

namespace frame {

// Every setting warning has this identifier.
constexpr const char* settingWarningId = "mexkernels:badSetting";

// Records "NAME is "VALUE", INSTEAD" unless NAME's last warning was of this
// same value. Any thread may record.
void warnAboutSetting(const char* name, const char* value, const char* instead);

// Whether a warning waits to be issued: one relaxed load, for every call.
KERNELS_EXPORT bool settingWarningPending();

// Takes the oldest pending warning's message into `message` (`size` bytes);
// false when none waits.
KERNELS_EXPORT bool takeSettingWarning(char* message, int size);

}  // namespace frame
