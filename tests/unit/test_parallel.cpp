// The shared thread place: thread counts and their settings, splits, chunk loops, the first
// fault in serial order, ordered tails, loops that a Stop ends, and the
// pool's life (stop, nesting, concurrent callers, fork).
#include <gtest/gtest.h>

#include <dirent.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "crmath/math_setting.h"
#include "frame/setting_warnings.h"
#include "parallel/parallel.h"
#include "scoped_env.h"

namespace {

using namespace frame::parallel;

int affinityCpus() {
    cpu_set_t set;
    EXPECT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    return CPU_COUNT(&set);
}

std::vector<int> threadCounts() { return {1, 2, 3, 7, configuredThreads()}; }

Plan unevenPlan(int threads, std::int64_t items, std::int64_t grain = 1) {
    return {threads, Split::uneven(items, grain)};
}

// The setting warnings recorded since the last take.
std::vector<std::string> takeWarnings() {
    std::vector<std::string> taken;
    char message[512];
    while (frame::takeSettingWarning(message, sizeof message)) taken.emplace_back(message);
    return taken;
}

TEST(ThreadCount, FromTheEnvironmentCappedAtTheAllowedCpus) {
    takeWarnings();
    const struct {
        const char* value;  // null: unset
        int threads;        // 0: the allowed CPUs
        bool warns;
    } cases[] = {{nullptr, 0, false}, {"", 0, false},    {"4", 4, false},
                 {"1", 1, false},     {"007", 7, false}, {"99999", 0, false},
                 {"0", 0, true},      {"-1", 0, true},   {"abc", 0, true},
                 {"1e9", 0, true},    {" 3", 0, true},   {"+3", 0, true},
                 {"0x10", 0, true},   {"4x", 0, true},   {"99999999999999999999999", 0, true}};
    ASSERT_GE(allowedCpus(), 7) << "the table needs 7 CPUs";
    for (const auto& c : cases) {
        ScopedEnv set("MEXKERNELS_NUM_THREADS", c.value);
        const std::string shown = c.value ? c.value : "unset";
        EXPECT_EQ(configuredThreads(), c.threads ? c.threads : allowedCpus()) << shown;
        const std::vector<std::string> warnings = takeWarnings();
        ASSERT_EQ(warnings.size(), c.warns ? 1u : 0u) << shown;
        if (c.warns) {
            EXPECT_EQ(warnings[0], "MEXKERNELS_NUM_THREADS is \"" + shown +
                                       "\", not a whole number of at least 1: the default thread count is used");
        }
        // Once a process: the same value read again says nothing more.
        EXPECT_EQ(threadsToUse(1e9), c.threads ? c.threads : threadsToUse(1e9)) << shown;
        EXPECT_TRUE(takeWarnings().empty()) << shown;
    }
}

TEST(ThreadCount, ASmallerSettingEndsThePooledThreadsBeyondIt) {
    auto tasks = [] {
        int n = 0;
        for (DIR* dir = opendir("/proc/self/task"); dir;) {
            const dirent* entry = readdir(dir);
            if (!entry) {
                closedir(dir);
                break;
            }
            n += entry->d_name[0] != '.';
        }
        return n;
    };
    auto defaultLoop = [] { forEachChunk(plan({1000000, 100.0}, 0), [](std::int64_t, int) {}); };
    // A thread leaves /proc a moment after its join.
    auto settled = [&](int atMost) {
        for (int k = 0; k < 200 && tasks() > atMost; ++k) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return tasks();
    };
    int eight = 0;
    {
        ScopedEnv set("MEXKERNELS_NUM_THREADS", "8");
        defaultLoop();
        eight = tasks();
    }
    {
        ScopedEnv set("MEXKERNELS_NUM_THREADS", "2");
        EXPECT_EQ(configuredThreads(), 2);
        EXPECT_EQ(settled(eight - 6), eight - 6);
    }
    {
        ScopedEnv set("MEXKERNELS_NUM_THREADS", "100000");
        defaultLoop();
        EXPECT_EQ(tasks(), eight - 8 + allowedCpus());
    }
}

TEST(MathSetting, TwoNamesAndAWarningForAnyOther) {
    // Values no other test of this process sets: each is warned of once a process.
    takeWarnings();
    const struct {
        const char* value;
        bool correctlyRounded, warns;
    } cases[] = {{nullptr, false, false},           {"", false, false},
                 {"system", false, false},          {"correctlyRounded", true, false},
                 {"CorrectlyRounded", false, true}, {"SYSTEM", false, true},
                 {"fast math", false, true},        {" system", false, true}};
    for (const auto& c : cases) {
        ScopedEnv set("MEXKERNELS_MATH", c.value);
        const std::string shown = c.value ? c.value : "unset";
        EXPECT_EQ(frame::math::correctlyRoundedConfigured(), c.correctlyRounded) << shown;
        const std::vector<std::string> warnings = takeWarnings();
        ASSERT_EQ(warnings.size(), c.warns ? 1u : 0u) << shown;
        if (c.warns) {
            EXPECT_EQ(warnings[0], "MEXKERNELS_MATH is \"" + shown +
                                       "\", neither system nor correctlyRounded: the C library's exp and log "
                                       "(system) are used");
        }
        EXPECT_EQ(frame::math::correctlyRoundedConfigured(), c.correctlyRounded) << shown;
        EXPECT_TRUE(takeWarnings().empty()) << shown << ", read again";
    }
}

TEST(ThreadCount, FollowsAChangedAffinityMask) {
    ScopedEnv unset("MEXKERNELS_NUM_THREADS", nullptr);
    cpu_set_t all, one;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &one);
            break;
        }
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    EXPECT_EQ(configuredThreads(), 1);
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(configuredThreads(), CPU_COUNT(&all));
}

TEST(ThreadCount, ABusyMachineLeavesADefaultCallFewerThreads) {
    {
        ScopedEnv set("MEXKERNELS_NUM_THREADS", "5");
        EXPECT_EQ(threadsToUse(1e3), 5);
    }
    ScopedEnv unset("MEXKERNELS_NUM_THREADS", nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    const int idle = threadsToUse(1e9);
    EXPECT_GE(idle, 1);
    EXPECT_LE(idle, affinityCpus());
    // Threads of another process or of this one that are not the pool's
    // count alike: one running on every CPU leaves a short call one thread.
    std::atomic<bool> done{false};
    std::vector<std::thread> busy;
    for (long cpu = 0; cpu < sysconf(_SC_NPROCESSORS_ONLN); ++cpu) {
        busy.emplace_back([&] {
            while (!done.load()) {
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const int loaded = threadsToUse(1e6);
    const int planned = plan({1000, 200.0}, 0).threads;
    // But a long loop gets a thread for each stretch of its work, on all it may.
    const int longer = threadsToUse(1e11);
    done = true;
    for (auto& thread : busy) thread.join();
    EXPECT_EQ(loaded, 1);
    EXPECT_EQ(planned, 1);
    EXPECT_EQ(longer, allowedCpus());
    EXPECT_EQ(busyThreads(8, 0), 1);
    EXPECT_LT(busyThreads(8, 1e7), 8);
}

// Chunks tile [0, items) in order, none empty.
void expectTiles(const Split& split, std::int64_t items) {
    ASSERT_EQ(split.chunks() == 0, items == 0);
    EXPECT_EQ(split.begin(0), 0);
    for (std::int64_t k = 0; k < split.chunks(); ++k) EXPECT_LT(split.begin(k), split.end(k)) << k;
    EXPECT_EQ(split.end(split.chunks() - 1), items);
}

TEST(Split, EvenAndUnevenChunksTileTheLoop) {
    for (std::int64_t items : {0, 1, 2, 6, 7, 22, 23, 24, 100, 1000003}) {
        for (std::int64_t chunks : {1, 2, 3, 7, 64, 5000000}) {
            const Split split = Split::even(items, chunks);
            expectTiles(split, items);
            for (std::int64_t k = 0; k < split.chunks(); ++k) {
                const std::int64_t size = split.end(k) - split.begin(k);
                EXPECT_LE(size, items / split.chunks() + 1);
                EXPECT_GE(size, items / split.chunks());
            }
        }
        for (std::int64_t grain : {1, 2, 5}) expectTiles(Split::uneven(items, grain), items);
    }
    const Split uneven = Split::uneven(30, 1);
    std::vector<std::int64_t> sizes;
    for (std::int64_t k = 0; k < uneven.chunks(); ++k) sizes.push_back(uneven.end(k) - uneven.begin(k));
    EXPECT_EQ(sizes, (std::vector<std::int64_t>{1, 3, 2, 5, 1, 4, 7, 1, 3, 2, 1}));
}

TEST(Plan, SmallLoopsStayOnTheCallingThread) {
    ScopedEnv noTest("MEXKERNELS_TEST_GRAIN", nullptr);
    const Plan small = plan({1000, 10.0}, 8);
    EXPECT_EQ(small.threads, 1);
    EXPECT_EQ(small.split.chunks(), 1);

    const Plan large = plan({10000000, 10.0}, 8);
    EXPECT_EQ(large.threads, 8);
    EXPECT_GE(large.split.chunks(), 8);
    // Each added thread brings enough work: a loop just past the threshold gets two.
    EXPECT_EQ(plan({10000, 10.0}, 8).threads, 2);
    EXPECT_EQ(plan({3, 1e9}, 8).threads, 3);  // never more threads than iterations

    const Plan capped = plan({100000, 10.0, 1000}, 1);
    EXPECT_EQ(capped.threads, 1);
    for (std::int64_t k = 0; k < capped.split.chunks(); ++k) {
        EXPECT_LE(capped.split.end(k) - capped.split.begin(k), 1000);
    }
}

TEST(Plan, ALoopThatCanStopHasShortChunksOnOneThreadAsOnMany) {
    ScopedEnv noTest("MEXKERNELS_TEST_GRAIN", nullptr);
    frame::Stop stop([] { return false; });
    for (int threads : {1, 8}) {
        // 100 ms of work: without a stop one chunk per thread's share, with one some 2 ms each.
        EXPECT_LE(plan({1000000, 100.0}, threads).split.chunks(), 8 * threads);
        EXPECT_GE(plan({1000000, 100.0}, threads, &stop).split.chunks(), 50);
    }
    // Unless each chunk has a fixed cost.
    EXPECT_EQ(plan({1000000, 100.0, INT64_MAX, 1}, 1, &stop).split.chunks(), 1);
}

TEST(Plan, TestGrainSendsEveryLoopToThreadsInUnevenChunks) {
    ScopedEnv grain("MEXKERNELS_TEST_GRAIN", "1");
    const Plan p = plan({30, 0.0}, 3);
    EXPECT_EQ(p.threads, 3);
    EXPECT_EQ(p.split.chunks(), 11);
    ScopedEnv threads("MEXKERNELS_NUM_THREADS", "5");
    EXPECT_EQ(plan({30, 0.0}, 0).threads, 5);
}

TEST(ChunkLoops, EveryChunkRunsOnceOnEveryThreadCount) {
    for (int threads : threadCounts()) {
        const Plan p = unevenPlan(threads, 5000);
        std::vector<std::atomic<int>> runs(std::size_t(p.split.chunks()));
        std::atomic<int> badWorker{0};
        forEachChunk(p, [&](std::int64_t chunk, int worker) {
            runs[std::size_t(chunk)]++;
            if (worker < 0 || worker >= threads) badWorker++;
        });
        for (auto& count : runs) EXPECT_EQ(count.load(), 1) << threads << " threads";
        EXPECT_EQ(badWorker.load(), 0);
    }
}

TEST(ChunkLoops, IdleThreadsNeverTakeALoopBeyondItsThreadCount) {
    // Threads left over from a larger loop, awake or napping, stay out of a
    // smaller one: scratch is sized by the plan's thread count.
    const int most = std::max(configuredThreads(), 4);
    forEachChunk(unevenPlan(most, 200), [](std::int64_t, int) {});
    for (int pause : {0, 2, 5}) {
        std::this_thread::sleep_for(std::chrono::milliseconds(pause));
        std::atomic<int> badWorker{0};
        const Plan p = unevenPlan(2, 200);
        std::vector<std::thread::id> seen(std::size_t(p.split.chunks()));
        forEachChunk(p, [&](std::int64_t chunk, int worker) {
            if (worker < 0 || worker >= 2) badWorker++;
            seen[std::size_t(chunk)] = std::this_thread::get_id();
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        });
        EXPECT_EQ(badWorker.load(), 0) << "after " << pause << " ms";
        std::sort(seen.begin(), seen.end());
        EXPECT_LE(std::unique(seen.begin(), seen.end()) - seen.begin(), 2) << "after " << pause << " ms";
    }
}

TEST(ChunkLoops, TheFirstFaultIsTheSerialLoopsFirst) {
    const std::int64_t items = 3000;
    const std::int64_t faulty[] = {2999, 400, 401, 1700};
    for (int threads : threadCounts()) {
        for (int round = 0; round < 20; ++round) {
            const Plan p = unevenPlan(threads, items, 1 + round % 3);
            std::vector<std::atomic<int>> visited(items);
            const frame::Fault fault = firstFault(p, [&](std::int64_t chunk, int) -> frame::Fault {
                for (std::int64_t i = p.split.begin(chunk); i < p.split.end(chunk); ++i) {
                    visited[std::size_t(i)]++;
                    for (std::int64_t bad : faulty) {
                        if (i == bad) return frame::makeFault("bad", "item %lld", static_cast<long long>(i));
                    }
                }
                return {};
            });
            ASSERT_TRUE(fault);
            EXPECT_STREQ(fault.message, "item 400") << threads << " threads";
            for (std::int64_t i = 0; i <= 400; ++i) ASSERT_EQ(visited[std::size_t(i)].load(), 1) << i;
        }
    }
    EXPECT_FALSE(firstFault(unevenPlan(4, 100), [](std::int64_t, int) { return frame::Fault{}; }));
}

TEST(ChunkLoops, TailsRunInChunkOrderAndSeeEarlierTails) {
    const std::int64_t items = 20000;
    std::vector<double> values(items);
    for (std::int64_t i = 0; i < items; ++i) values[std::size_t(i)] = 1.0 / double(i + 3) * (i % 7 ? 1 : -1e3);
    double serial = 0.0;
    for (double v : values) serial = serial + v * 1.5;

    for (int threads : threadCounts()) {
        const Plan p = unevenPlan(threads, items, 7);
        // One chunk's worth of scratch per worker: a body that overwrote
        // another worker's, or ran before its own last tail, spoils the sum.
        std::vector<std::vector<double>> scratch(std::size_t(p.threads), std::vector<double>(values.size()));
        std::vector<std::int64_t> order;  // written by tails only, unguarded
        double sum = 0.0;
        forEachChunkInOrder(
            p,
            [&](std::int64_t chunk, int worker) {
                for (std::int64_t i = p.split.begin(chunk); i < p.split.end(chunk); ++i) {
                    scratch[std::size_t(worker)][std::size_t(i - p.split.begin(chunk))] = values[std::size_t(i)] * 1.5;
                }
            },
            [&](std::int64_t chunk, int worker) {
                order.push_back(chunk);
                for (std::int64_t i = p.split.begin(chunk); i < p.split.end(chunk); ++i) {
                    sum = sum + scratch[std::size_t(worker)][std::size_t(i - p.split.begin(chunk))];
                }
            });
        ASSERT_EQ(std::int64_t(order.size()), p.split.chunks());
        for (std::size_t k = 0; k < order.size(); ++k) ASSERT_EQ(order[k], std::int64_t(k));
        EXPECT_EQ(sum, serial) << threads << " threads";
    }
}

TEST(ChunkLoops, OrderedLoopsLearnHowManyThreadsPay) {
    frame::parallel::detail::OrderedLimit site;
    auto limit = [&] { return site.threads(maxThreads); };
    const struct {
        int used;
        std::int64_t chunks, bodies, waits;
        int limitAfter;  // 0: as before
    } cases[] = {
        {12, 1000, 100, 101, 9},  // waited more than worked: a quarter fewer
        {9, 1000, 100, 49, 11},   // waited under half as long, on all it may: a quarter more
        {4, 1000, 100, 0, 0},     // held to fewer by its plan: tells nothing of more
        {10, 1000, 100, 50, 0},   // waited half as long: as it is
        {10, 79, 100, 500, 0},    // fewer than 8 chunks a thread
        {2, 1000, 100, 500, 2},   // a quarter fewer, but never below two
        {2, 1000, 100, 0, 3},     // a quarter more, but at least one
    };
    // The rows run in turn from a limit of at least 12 (down to 12 or less, then up a quarter).
    while (limit() > 12) site.learn(limit(), 1000000, 100, 101);
    site.learn(12, 1000, 100, 0);
    for (const auto& c : cases) {
        const int before = limit();
        site.learn(c.used, c.chunks, c.bodies, c.waits);
        EXPECT_EQ(limit(), c.limitAfter ? c.limitAfter : before) << c.used << " threads, waits " << c.waits;
    }
    EXPECT_EQ(site.threads(1), 1);
}

TEST(ChunkLoops, EachLoopSiteLearnsOnItsOwn) {
    // Tails that take long behind bodies that take nothing: threads only wait for turns.
    using frame::parallel::detail::orderedLimitOf;
    Plan p{4, Split::even(400, 400)};
    p.tuned = true;
    const auto body = [](std::int64_t, int) {};
    const auto slowTail = [](std::int64_t, int) { std::this_thread::sleep_for(std::chrono::microseconds(20)); };
    const auto quickTail = [](std::int64_t, int) {};
    auto& slow = orderedLimitOf<std::decay_t<decltype(body)>, std::decay_t<decltype(slowTail)>>();
    auto& quick = orderedLimitOf<std::decay_t<decltype(body)>, std::decay_t<decltype(quickTail)>>();
    for (int round = 0; round < 3; ++round) forEachChunkInOrder(p, body, slowTail);
    EXPECT_LT(slow.threads(4), 4);
    EXPECT_EQ(quick.threads(4), 4);
}

TEST(ChunkLoops, AnExceptionReachesTheCallerAfterEveryWorkerStopped) {
    for (int threads : threadCounts()) {
        const Plan p = unevenPlan(threads, 2000);
        std::atomic<int> running{0};
        EXPECT_THROW(forEachChunk(p,
                                  [&](std::int64_t chunk, int) {
                                      running++;
                                      std::this_thread::yield();
                                      running--;
                                      if (chunk == 17) throw std::runtime_error("chunk 17");
                                  }),
                     std::runtime_error);
        EXPECT_EQ(running.load(), 0);
        std::atomic<int> chunks{0};
        forEachChunk(p, [&](std::int64_t, int) { chunks++; });
        EXPECT_EQ(chunks.load(), p.split.chunks());
    }
}

// A host whose interrupt comes once `stopAt` chunks have started; it
// records the threads that asked it and how many chunks had started then.
namespace host {
std::atomic<int> started{0};
int stopAt = 0;
std::atomic<int> startedAtStop{-1};
std::thread::id caller;
std::atomic<int> offThreadAsks{0};

bool pending() {
    if (std::this_thread::get_id() != caller) offThreadAsks++;
    if (started.load() < stopAt) return false;
    int none = -1;
    startedAtStop.compare_exchange_strong(none, started.load());
    return true;
}

void reset(int at) {
    started = 0;
    stopAt = at;
    startedAtStop = -1;
    caller = std::this_thread::get_id();
    offThreadAsks = 0;
}
}  // namespace host

void briefWork() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(20);
    while (std::chrono::steady_clock::now() < until) {
    }
}

TEST(Stop, EndsEveryThreadsLoopWithinItsChunkAndOnlyTheCallerAsksTheHost) {
    for (int threads : threadCounts()) {
        // After the caller saw the interrupt, each other thread began at most the chunk it was
        // taking. A caller preempted between the host's answer and the flag it sets lets the
        // others go on meanwhile: on a loaded machine one of a few tries shows the bound.
        // A caller preempted for the whole loop never asks after the 100th chunk: that try
        // shows nothing.
        Plan p = unevenPlan(threads, 5000);
        int beyond = 0;
        bool stopped = false;
        for (int attempt = 0; attempt < 5; ++attempt) {
            host::reset(100);
            frame::Stop stop(&host::pending);
            p.stop = &stop;
            forEachChunk(p, [&](std::int64_t, int) {
                host::started++;
                briefWork();
            });
            if (!stop.requested()) continue;
            stopped = true;
            EXPECT_GE(host::startedAtStop.load(), 100) << threads << " threads";
            EXPECT_EQ(host::offThreadAsks.load(), 0) << threads << " threads";
            beyond = host::started.load() - host::startedAtStop.load();
            // Once said, every later loop runs nothing, and the pool still serves loops without one.
            std::atomic<int> after{0};
            forEachChunk(p, [&](std::int64_t, int) { after++; });
            EXPECT_EQ(after.load(), 0);
            forEachChunk(unevenPlan(threads, 500), [&](std::int64_t, int) { after++; });
            EXPECT_EQ(after.load(), unevenPlan(threads, 500).split.chunks());
            if (beyond <= threads - 1) break;
        }
        EXPECT_TRUE(stopped) << threads << " threads";
        EXPECT_LE(beyond, threads - 1) << threads << " threads";
    }
}

TEST(Stop, EndsOrderedTailsAfterAPrefixOfChunks) {
    for (int threads : threadCounts()) {
        for (int at : {0, 1, 30}) {
            host::reset(at);
            frame::Stop stop(&host::pending);
            Plan p = unevenPlan(threads, 3000, 3);
            p.stop = &stop;
            std::vector<std::int64_t> order;  // written by tails only
            // Bodies wait for the turns of tails that a stop leaves out.
            forEachChunkInOrder(
                p,
                [&](std::int64_t, int) {
                    host::started++;
                    briefWork();
                },
                [&](std::int64_t chunk, int) { order.push_back(chunk); });
            EXPECT_TRUE(stop.requested());
            EXPECT_LT(std::int64_t(order.size()), p.split.chunks()) << threads << " threads, at " << at;
            for (std::size_t k = 0; k < order.size(); ++k) ASSERT_EQ(order[k], std::int64_t(k));
            EXPECT_EQ(host::offThreadAsks.load(), 0);
        }
    }
}

// Fresh memory can take some 10 ms a huge page (a virtual machine whose host
// reclaims free memory): a stop seen after the first chunk has written at
// most one huge page (2 MiB), although 16 MiB is but 2-4 ms of planned work.
std::atomic<int> polls{0};
bool pendingFromSecondPoll() { return ++polls >= 2; }

TEST(Stop, EndsFreshMemoryLoopsWithinAHugePage) {
    constexpr std::int64_t count = std::int64_t{1} << 21, perHugePage = std::int64_t{1} << 18;
    std::vector<double> data(count);
    const auto zeros = [&] { return std::count(data.begin(), data.end(), +0.0); };
    for (bool touch : {false, true}) {
        std::fill(data.begin(), data.end(), 1.0);
        polls = 0;
        frame::Stop stop(&pendingFromSecondPoll);
        if (touch) {
            frame::parallel::touchPages(data.data(), count, 1, &stop);
            EXPECT_LE(zeros(), perHugePage / 512) << "touchPages";
        } else {
            frame::parallel::fillZeros(data.data(), count, 1, &stop);
            EXPECT_LE(zeros(), perHugePage) << "fillZeros";
        }
        EXPECT_GT(zeros(), 0) << touch;
        EXPECT_TRUE(stop.requested());
    }
}

TEST(Pool, NestedAndConcurrentLoopsFinish) {
    const Plan outer = unevenPlan(4, 40);
    std::atomic<std::int64_t> inner{0};
    forEachChunk(outer,
                 [&](std::int64_t, int) { forEachChunk(unevenPlan(4, 50), [&](std::int64_t, int) { inner++; }); });
    EXPECT_EQ(inner.load(), outer.split.chunks() * unevenPlan(4, 50).split.chunks());

    std::vector<std::thread> callers;
    std::atomic<std::int64_t> total{0};
    for (int c = 0; c < 6; ++c) {
        callers.emplace_back([&] {
            for (int round = 0; round < 50; ++round) {
                forEachChunk(unevenPlan(3, 200), [&](std::int64_t chunk, int) { total += chunk; });
            }
        });
    }
    for (auto& caller : callers) caller.join();
    const std::int64_t chunks = unevenPlan(3, 200).split.chunks();
    EXPECT_EQ(total.load(), 6 * 50 * chunks * (chunks - 1) / 2);
}

TEST(Pool, StopsAndStartsAgain) {
    for (int round = 0; round < 5; ++round) {
        std::atomic<int> chunks{0};
        forEachChunk(unevenPlan(6, 300), [&](std::int64_t, int) { chunks++; });
        EXPECT_EQ(chunks.load(), unevenPlan(6, 300).split.chunks());
        stopWorkers();
        stopWorkers();
    }
}

// CPU time of every thread of this process so far.
double processCpuSeconds() {
    rusage usage{};
    EXPECT_EQ(getrusage(RUSAGE_SELF, &usage), 0);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           1e-6 * double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

TEST(Pool, ThreadsSleepOnceLoopsBackToBackAreDone) {
    // Spinning threads join loops that they see offered before their wake
    // comes; whatever they last heard of, they must fall asleep after it.
    for (int round = 0; round < 200; ++round) {
        forEachChunk(unevenPlan(round % 2 ? 2 : 4, 100), [](std::int64_t, int) {});
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const double before = processCpuSeconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_LT(processCpuSeconds() - before, 0.05);
}

TEST(Pool, IdleThreadsSpinAsLongAsTheSettingSays) {
    // Three pooled threads that spin for a second burn CPU time while the
    // caller waits 200 ms (0.6 s of it on an idle machine, a quarter of that
    // under a full ctest run); with a spin of 1 us they are asleep at once.
    auto idleCpuSeconds = [](const char* spin) {
        ScopedEnv setting("MEXKERNELS_TEST_SPIN_US", spin);
        forEachChunk(unevenPlan(4, 100), [](std::int64_t, int) {});
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const double before = processCpuSeconds();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return processCpuSeconds() - before;
    };
    EXPECT_GT(idleCpuSeconds("1000000"), 0.05);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_LT(idleCpuSeconds("1"), 0.05);
}

TEST(Pool, AForkedChildRunsLoopsOfItsOwn) {
    std::atomic<int> chunks{0};
    forEachChunk(unevenPlan(4, 100), [&](std::int64_t, int) { chunks++; });
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        alarm(20);  // a hang would be a failure, not a stuck test
        std::atomic<int> mine{0};
        forEachChunk(unevenPlan(4, 100), [&](std::int64_t, int) { mine++; });
        _exit(mine.load() == unevenPlan(4, 100).split.chunks() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

}  // namespace
