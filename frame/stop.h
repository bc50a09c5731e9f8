// A call's request to end early: the host's interrupt (Ctrl-C), host-free.
// The host layer hands over its own check, which only the thread that made
// the Stop ever asks; every other thread sees the answer through a flag, so
// that worker threads never call the host. The parallel loops poll it
// between chunks (parallel/parallel.h).
#pragma once

#include <atomic>
#include <thread>

namespace frame {

class Stop {
public:
    // pending() says whether the host wants the call to end; it is asked on
    // the calling thread, the one making the Stop, and on no other.
    explicit Stop(bool (*pending)()) : pending_(pending), caller_(std::this_thread::get_id()) {}
    Stop(const Stop&) = delete;
    Stop& operator=(const Stop&) = delete;

    // Whether to stop now: on the calling thread the host is asked, on any
    // other the flag is read. Once true it stays true, so every later loop
    // of the call runs no chunk at all.
    bool poll() {
        if (requested()) return true;
        if (std::this_thread::get_id() != caller_ || !pending_()) return false;
        stopped_.store(true, std::memory_order_relaxed);
        return true;
    }

    // Whether a poll has said stop: the call's outputs are then unfinished
    // and its fault need not be the first, and both are to be discarded.
    bool requested() const { return stopped_.load(std::memory_order_relaxed); }

private:
    bool (*pending_)();
    std::thread::id caller_;
    std::atomic<bool> stopped_{false};
};

}  // namespace frame
