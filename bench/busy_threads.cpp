// Another process's load for bench_load.m: busy_threads N SECONDS keeps N
// threads running (spinning, never waiting) for SECONDS at most, so that it
// never outlives a benchmark that could not stop it.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
    const int threads = argc == 3 ? std::atoi(argv[1]) : 0;
    const int seconds = argc == 3 ? std::atoi(argv[2]) : 0;
    if (threads < 1 || seconds < 1) {
        std::fprintf(stderr, "usage: busy_threads THREADS SECONDS\n");
        return 2;
    }
    std::atomic<bool> done{false};
    std::vector<std::thread> busy;
    for (int t = 0; t < threads; ++t) {
        busy.emplace_back([&] {
            while (!done.load(std::memory_order_relaxed)) {
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    done = true;
    for (auto& thread : busy) thread.join();
    return 0;
}
