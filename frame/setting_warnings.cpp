/*
 * Queues messages about settings under one mutex and mirrors "queue not empty" in an atomic flag,
 * so that a call with nothing to report takes no lock.
 */
#include "frame/setting_warnings.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>

namespace frame {

namespace {

struct Warnings {
    std::mutex mutex;
    std::map<std::string, std::string> lastValue;  // by setting
    std::deque<std::string> pending;
    std::atomic<bool> any{false};
};

Warnings& warnings() {
    static Warnings instance;
    return instance;
}

}  // namespace

void warnAboutSetting(const char* name, const char* value, const char* instead) {
    Warnings& w = warnings();
    std::lock_guard<std::mutex> lock(w.mutex);
    auto last = w.lastValue.find(name);
    if (last != w.lastValue.end() && last->second == value) return;
    // Only the latest value is kept per setting: A, A queues one message, but A, B, A queues
    // three.
    w.lastValue[name] = value;
    // A value past a screenful is shown by its start.
    char message[400];
    std::snprintf(message, sizeof message, "%s is \"%.120s%s\", %s", name, value, std::strlen(value) > 120 ? "..." : "",
                  instead);
    w.pending.emplace_back(message);
    w.any.store(true, std::memory_order_release);
}

// The answer may be stale; takeSettingWarning decides from the queue itself, under the lock.
bool settingWarningPending() { return warnings().any.load(std::memory_order_relaxed); }

bool takeSettingWarning(char* message, int size) {
    Warnings& w = warnings();
    std::lock_guard<std::mutex> lock(w.mutex);
    if (w.pending.empty()) return false;
    // A message longer than size - 1 characters is cut, and the pop drops the rest.
    std::snprintf(message, std::size_t(size), "%s", w.pending.front().c_str());
    w.pending.pop_front();
    // Set while the lock is held, so this cannot clear the flag of a message recorded in between.
    w.any.store(!w.pending.empty(), std::memory_order_relaxed);
    return true;
}

}  // namespace frame
