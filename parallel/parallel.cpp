#include "parallel/parallel.h"

#include "frame/setting_warnings.h"
#include "parallel/cpu_quota.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <fcntl.h>
#include <sched.h>
#endif
#if defined(__unix__) || defined(__APPLE__)
#include <pthread.h>
#include <signal.h>
#include <unistd.h>
#define KERNELS_POSIX 1
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace frame::parallel {

namespace {

// The whole number >= 1 that `text` holds in decimal digits alone, or 0.
std::int64_t positiveNumber(const char* text) {
    if (!text || *text < '0' || *text > '9') return 0;
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    if (*end != '\0' || value < 1 || errno == ERANGE) return 0;
    return value;
}

// A test's setting: a whole number >= 1, or 0 when unset or not one.
std::int64_t positiveSetting(const char* name) { return positiveNumber(std::getenv(name)); }

// MEXKERNELS_NUM_THREADS: a whole number >= 1, or 0 when unset, empty or
// not one (with a warning).
std::int64_t threadSetting() {
    const char* text = std::getenv("MEXKERNELS_NUM_THREADS");
    if (!text || !*text) return 0;
    const std::int64_t asked = positiveNumber(text);
    if (asked == 0) {
        warnAboutSetting("MEXKERNELS_NUM_THREADS", text,
                         "not a whole number of at least 1: the default thread count is used");
    }
    return asked;
}

int processCpus() {
#if defined(__linux__)
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
#endif
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

// Tuning of plan(): a thread must bring this much work (nanoseconds) to pay
// for waking it and for handing out its chunks; a chunk of a loop that can
// stop holds at most this much, so that a stop is seen within milliseconds
// (a loop ends when each thread has ended its chunk) at no cost a call sees.
constexpr double minWorkPerThread = 50e3;
constexpr double maxWorkPerStoppableChunk = 2e6;
// On a busy machine a thread beyond the free CPUs waits for time slices;
// it pays only with this much work of its own (bench/bench_load.m).
constexpr double busyWorkPerThread = 4e6;

// Nanoseconds of a steady clock.
std::int64_t nanosecondsNow() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void pause() {
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#endif
}

// Spins up to `pauses` times (bench_parallel's BM_Pause times one) until
// ready() holds.
template <class Ready>
bool spinUntil(Ready ready, int pauses) {
    for (int i = 0; i < pauses; ++i) {
        if (ready()) return true;
        pause();
    }
    return ready();
}

// Spins for up to `time` until ready() holds, whatever a pause costs here.
template <class Ready>
bool spinFor(Ready ready, std::chrono::microseconds time) {
    const auto until = std::chrono::steady_clock::now() + time;
    do {
        if (spinUntil(ready, 32)) return true;
    } while (std::chrono::steady_clock::now() < until);
    return false;
}

// How long a thread whose job is done spins before it sleeps: long enough for
// a routine's next loop and a host loop's next call, since waking a sleeping
// thread costs its waker tens of microseconds or more per level of the wake
// tree (docs/speed.md). MEXKERNELS_TEST_SPIN_US sets it for tests.
constexpr std::int64_t idleSpinMicroseconds = 1000;

// The spin of the threads of a job: read on the calling thread, which alone
// may read the environment while the host can change it.
std::chrono::microseconds idleSpin() {
    const std::int64_t asked = positiveSetting("MEXKERNELS_TEST_SPIN_US");
    return std::chrono::microseconds(asked > 0 ? std::min<std::int64_t>(asked, 10000000) : idleSpinMicroseconds);
}

// Threads kept between calls. The caller is worker 0 and pooled thread t is
// worker t + 1. The caller wakes pooled thread 0, and each pooled thread that
// joins a job wakes two more, so that waking is off the caller's path. A
// thread that wakes after the caller's own task has returned (all chunks
// handed out) stays out of the job: a short loop never waits for a slow wake.
// A thread whose job is done spins for the job's idle spin before it sleeps.
class Pool {
public:
    ~Pool() { stop(); }

    void run(int workers, detail::Task task, void* context) {
        bool idle = false;
        if (workers <= 1 || !busy_.compare_exchange_strong(idle, true, std::memory_order_acquire)) {
            // Nested in a pooled task, or another caller holds the pool.
            task(context, 0);
            return;
        }
        struct Release {
            std::atomic<bool>& busy;
            ~Release() { busy.store(false, std::memory_order_release); }
        } release{busy_};

        adoptAfterFork();
        grow(workers - 1);
        spin_.store(idleSpin().count(), std::memory_order_relaxed);
        pooled_.store(std::min(workers - 1, int(threads_.size())), std::memory_order_relaxed);
        task_ = task;
        context_ = context;
        error_ = nullptr;
        const std::uint32_t job = ++job_;
        finished_.store(0, std::memory_order_relaxed);
        admission_.store(std::uint64_t{job} << 32, std::memory_order_release);
        if (pooled_.load(std::memory_order_relaxed) > 0) threads_[0]->start(job);

        execute(0);
        const std::uint64_t joined = admission_.fetch_or(closed, std::memory_order_acq_rel) & joinedMask;
        auto allDone = [&] { return finished_.load(std::memory_order_acquire) == joined; };
        if (!spinUntil(allDone, 3000)) {
            std::unique_lock<std::mutex> lock(doneMutex_);
            done_.wait(lock, allDone);
        }
        if (error_) std::rethrow_exception(error_);
    }

    // Pooled threads spinning between jobs: running, but not another's work.
    int spinning() const { return spinning_.load(std::memory_order_relaxed); }
    // Whether a job is under way.
    bool running() const { return busy_.load(std::memory_order_relaxed); }

    void stop() {
        bool idle = false;
        while (!busy_.compare_exchange_weak(idle, true, std::memory_order_acquire)) {
            idle = false;
            std::this_thread::yield();
        }
        endBeyond(0);
    }

    // Ends the pooled threads beyond the first `keep`, unless a job is under
    // way (then the next call's setting does it).
    void trim(int keep) {
        if (live_.load(std::memory_order_relaxed) <= keep) return;
        bool idle = false;
        if (busy_.compare_exchange_strong(idle, true, std::memory_order_acquire)) endBeyond(keep);
    }

private:
    // With the pool held: ends the threads beyond the first `keep`, and lets go.
    void endBeyond(int keep) {
        adoptAfterFork();
        while (int(threads_.size()) > keep) {
            threads_.back()->finish();
            threads_.pop_back();
        }
        live_.store(int(threads_.size()), std::memory_order_relaxed);
        busy_.store(false, std::memory_order_release);
    }

    // admission_: the job number in the high half, then the closed bit, then
    // how many pooled threads joined.
    static constexpr std::uint64_t closed = std::uint64_t{1} << 31;
    static constexpr std::uint64_t joinedMask = closed - 1;

    class Thread {
    public:
        Thread(Pool& pool, int index) : thread_([this, &pool, index] { loop(pool, index); }) {}

        void start(std::uint32_t job) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                job_.store(job, std::memory_order_release);
            }
            wake_.notify_one();
        }
        void finish() {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                stopping_.store(true, std::memory_order_relaxed);
            }
            wake_.notify_one();
            thread_.join();
        }

    private:
        void loop(Pool& pool, int index) {
            std::uint32_t seen = 0, job = 0;
            // A job comes by start(), or a spinning thread sees the pool offer
            // it before its parent in the wake tree gets to it, or sees one
            // it may not join, for which no start() comes. The later of the
            // two is the job: the older would send it back and forth between
            // them, never to sleep.
            auto arrived = [&] {
                const std::uint32_t started = job_.load(std::memory_order_acquire), offered = pool.offered();
                job = std::int32_t(offered - started) > 0 ? offered : started;
                return job != seen || stopping_.load(std::memory_order_relaxed);
            };
            for (;;) {
                pool.spinning_.fetch_add(1, std::memory_order_relaxed);
                const bool found =
                    spinFor(arrived, std::chrono::microseconds(pool.spin_.load(std::memory_order_relaxed)));
                pool.spinning_.fetch_sub(1, std::memory_order_relaxed);
                if (!found) {
                    std::unique_lock<std::mutex> lock(mutex_);
                    wake_.wait(lock, arrived);
                }
                if (stopping_.load(std::memory_order_relaxed)) return;
                seen = job;
                if (pool.join(seen, index)) pool.serve(index, seen);
            }
        }

        std::mutex mutex_;
        std::condition_variable wake_;
        std::atomic<std::uint32_t> job_{0};
        std::atomic<bool> stopping_{false};
        std::thread thread_;  // last: it starts once the rest exists
    };

    // The job the pool offers now (perhaps one that is over).
    std::uint32_t offered() const { return std::uint32_t(admission_.load(std::memory_order_acquire) >> 32); }

    // Pooled thread `index` joins the job if it is still open and wants
    // that many threads: a thread that finds a job by itself must not make a
    // call use more threads than it asked for.
    bool join(std::uint32_t job, int index) {
        std::uint64_t state = admission_.load(std::memory_order_acquire);
        // Read after the job's admission, whose opening published it.
        if (index >= pooled_.load(std::memory_order_relaxed)) return false;
        while ((state >> 32) == job && !(state & closed)) {
            if (admission_.compare_exchange_weak(state, state + 1, std::memory_order_acq_rel)) return true;
        }
        return false;
    }

    // A joined thread: the run cannot return before it has finished, so the
    // job and the threads stay as they are meanwhile.
    void serve(int index, std::uint32_t job) {
        const int pooled = pooled_.load(std::memory_order_relaxed);
        for (int child = 2 * index + 1; child <= 2 * index + 2 && child < pooled; ++child) {
            threads_[child]->start(job);
        }
        execute(index + 1);
        finished_.fetch_add(1, std::memory_order_acq_rel);
        { std::lock_guard<std::mutex> lock(doneMutex_); }
        done_.notify_one();
    }

    void execute(int worker) {
        try {
            task_(context_, worker);
        } catch (...) {
            std::lock_guard<std::mutex> lock(errorMutex_);
            if (!error_) error_ = std::current_exception();
        }
    }

    // Starts threads until there are `count`, or as many as can be had.
    // They start with every signal blocked: signals are the host's to take.
    void grow(int count) {
#if defined(KERNELS_POSIX)
        sigset_t all, previous;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &previous);
#endif
        try {
            while (int(threads_.size()) < count) {
                threads_.push_back(std::make_unique<Thread>(*this, int(threads_.size())));
            }
        } catch (...) {
            // Fewer threads: the loops run the same, only slower.
        }
        live_.store(int(threads_.size()), std::memory_order_relaxed);
#if defined(KERNELS_POSIX)
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
#endif
    }

    // A forked child (a parallel cluster's worker, say) inherits the pool
    // but not its threads.
    void adoptAfterFork() {
#if defined(KERNELS_POSIX)
        const pid_t self = getpid();
        if (self == owner_) return;
        if (owner_ != 0) {
            // Neither joinable nor detachable there: left as they are.
            for (auto& thread : threads_) static_cast<void>(thread.release());
            threads_.clear();
            live_.store(0, std::memory_order_relaxed);
        }
        owner_ = self;
#endif
    }

    std::atomic<bool> busy_{false};
    std::atomic<std::int64_t> spin_{idleSpinMicroseconds};  // microseconds, of the last job
    std::atomic<int> spinning_{0};
    std::vector<std::unique_ptr<Thread>> threads_;
    std::atomic<int> live_{0};  // threads_.size(), for trim() to read unheld
    std::uint32_t job_ = 0;
#if defined(KERNELS_POSIX)
    pid_t owner_ = 0;
#endif

    // The job in progress.
    detail::Task task_ = nullptr;
    void* context_ = nullptr;
    std::atomic<int> pooled_{0};  // pooled threads the job may use
    std::atomic<std::uint64_t> admission_{0};
    std::atomic<std::uint64_t> finished_{0};
    std::mutex doneMutex_;
    std::condition_variable done_;
    std::mutex errorMutex_;
    std::exception_ptr error_;
};

Pool& pool() {
    static Pool instance;
    return instance;
}

int onlineCpus() {
#if defined(KERNELS_POSIX)
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    if (online >= 1) return int(std::min<long>(online, INT_MAX));
#endif
    return processCpus();
}

// Threads of other processes running or ready to run now: the kernel's
// count in /proc/loadavg, less the calling thread and the pool's spinning
// threads; 0 where there is no such count.
int countRunningElsewhere() {
#if defined(__linux__)
    const int file = open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
    if (file < 0) return 0;
    char text[128];
    const ssize_t length = read(file, text, sizeof text - 1);
    close(file);
    if (length <= 0) return 0;
    text[length] = '\0';
    // "0.52 0.58 0.59 3/467 12345": the fourth field's first number.
    const char* field = text;
    for (int skip = 0; skip < 3 && field; ++skip) {
        field = std::strchr(field, ' ');
        if (field) ++field;
    }
    if (!field) return 0;
    const long running = std::strtol(field, nullptr, 10);
    return int(std::clamp<long>(running - 1 - pool().spinning(), 0, maxThreads));
#else
    return 0;
#endif
}

// CPUs the others leave free: the online CPUs (at least one) less the
// running count, read at most once a millisecond (a read costs what
// bench_parallel's BM_ThreadsToUse shows at its first call), and never while
// the pool runs a job, whose threads the count would take for others'.
int cpusLeftFree() {
    constexpr std::int64_t interval = 1000000;
    static std::atomic<std::int64_t> readAt{-interval};  // never, as far as the clock goes
    static std::atomic<int> free{1};
    const std::int64_t now = nanosecondsNow();
    if (now - readAt.load(std::memory_order_relaxed) >= interval && !pool().running()) {
        free.store(std::max(1, onlineCpus() - countRunningElsewhere()), std::memory_order_relaxed);
        readAt.store(now, std::memory_order_relaxed);
    }
    return free.load(std::memory_order_relaxed);
}

// The CPUs the cgroup's quota grants, 0 for none: read at most once a
// second, since a quota seldom changes and its files take a while to read.
int quotaCpus() {
    constexpr std::int64_t interval = 1000000000;
    static std::atomic<std::int64_t> readAt{-interval};
    static std::atomic<int> cpus{0};
    const std::int64_t now = nanosecondsNow();
    if (now - readAt.load(std::memory_order_relaxed) >= interval) {
        cpus.store(cpuquota::processQuotaCpus(), std::memory_order_relaxed);
        readAt.store(now, std::memory_order_relaxed);
    }
    return cpus.load(std::memory_order_relaxed);
}

// The configured count for a setting of `asked` (0: none); the pool keeps
// no more threads than it leaves the caller to want.
int configuredFor(std::int64_t asked) {
    const int allowed = allowedCpus();
    const int threads = asked > 0 ? int(std::min<std::int64_t>(asked, allowed)) : allowed;
    pool().trim(threads - 1);
    return threads;
}

}  // namespace

int allowedCpus() {
    const int quota = quotaCpus();
    const int cpus = quota > 0 ? std::min(processCpus(), quota) : processCpus();
    return std::clamp(cpus, 1, maxThreads);
}

int configuredThreads() { return configuredFor(threadSetting()); }

int busyThreads(int allowed, double work) {
    return int(std::clamp(work / busyWorkPerThread, 1.0, double(std::max(allowed, 1))));
}

int threadsToUse(double work) {
    const std::int64_t asked = threadSetting();
    const int configured = configuredFor(asked);
    if (asked > 0) return configured;
    return std::max(std::min(configured, cpusLeftFree()), busyThreads(configured, work));
}

Split Split::even(std::int64_t items, std::int64_t chunks) {
    Split split;
    split.items_ = std::max<std::int64_t>(items, 0);
    split.chunks_ = split.items_ == 0 ? 0 : std::clamp<std::int64_t>(chunks, 1, split.items_);
    return split;
}

namespace {
constexpr std::int64_t unevenSizes[] = {1, 3, 2, 5, 1, 4, 7};
constexpr std::int64_t unevenPeriod = 7, unevenSum = 23;
}  // namespace

Split Split::uneven(std::int64_t items, std::int64_t grain) {
    Split split;
    split.items_ = std::max<std::int64_t>(items, 0);
    split.grain_ = std::max<std::int64_t>(grain, 1);
    const std::int64_t cycle = unevenSum * split.grain_;
    std::int64_t chunks = split.items_ / cycle * unevenPeriod;
    for (std::int64_t left = split.items_ % cycle; left > 0; ++chunks) {
        left -= unevenSizes[chunks % unevenPeriod] * split.grain_;
    }
    split.chunks_ = chunks;
    return split;
}

std::int64_t Split::begin(std::int64_t chunk) const {
    if (chunk >= chunks_) return items_;
    if (grain_ == 0) return items_ * chunk / chunks_;
    std::int64_t first = chunk / unevenPeriod * unevenSum;
    for (std::int64_t k = 0; k < chunk % unevenPeriod; ++k) first += unevenSizes[k];
    return std::min(items_, first * grain_);
}

Plan plan(const Loop& loop, int threadLimit, Stop* stop) {
    const std::int64_t items = std::max<std::int64_t>(loop.items, 0);
    const std::int64_t maxChunk = std::max<std::int64_t>(loop.maxChunk, unevenPeriod);
    // One iteration (one driftgrad segment, say) asks nothing of the environment.
    if (items < 2) return {1, Split::even(items, 1), stop};
    const std::int64_t testGrain = positiveSetting("MEXKERNELS_TEST_GRAIN");
    if (testGrain > 0) {
        const int threads = threadLimit > 0 ? std::min(threadLimit, maxThreads) : configuredThreads();
        return {threads, Split::uneven(items, std::min(testGrain, maxChunk / unevenPeriod)), stop};
    }
    const double work = double(items) * loop.nanosecondsPerItem;
    std::int64_t fewestChunks = items / maxChunk + (items % maxChunk != 0);
    if (stop && loop.chunksPerThread > 1) {
        fewestChunks = std::max(fewestChunks, std::int64_t(std::min(work / maxWorkPerStoppableChunk, double(items))));
    }
    // The thread count is asked for only when the work could use two threads:
    // a small call never pays for reading it.
    int threads = 1;
    if (work >= 2 * minWorkPerThread && items >= 2) {
        const int limit = threadLimit > 0 ? std::min(threadLimit, maxThreads) : threadsToUse(work);
        threads = int(std::min<double>({double(limit), work / minWorkPerThread, double(items)}));
    }
    const std::int64_t chunks =
        threads == 1 ? 1 : std::int64_t{threads} * std::max<std::int64_t>(loop.chunksPerThread, 1);
    return {threads, Split::even(items, std::max(chunks, fewestChunks)), stop, true};
}

// Fresh memory goes in chunks of at most one huge page (2 MiB): where the
// system must first fetch a page back (a virtual machine whose host reclaims
// free memory), each takes long (bench_parallel's BM_FreshPages after a
// pause), and a stop is seen only between chunks.
constexpr std::int64_t hugePageBytes = std::int64_t{1} << 21;

void fillZeros(double* data, std::int64_t count, int threadLimit, Stop* stop) {
    // A fresh page costs its first touch, per element what
    // bench_parallel's BM_FreshPages shows.
    const Plan zeros = plan({count, 1.0, hugePageBytes / std::int64_t(sizeof(double))}, threadLimit, stop);
    forEachChunk(zeros, [&](std::int64_t chunk, int) {
        std::fill(data + zeros.split.begin(chunk), data + zeros.split.end(chunk), +0.0);
    });
}

void touchPages(double* data, std::int64_t count, int threadLimit, Stop* stop) {
    // One touch per 4 KiB reaches every page, whatever the alignment; what
    // a fresh page costs, bench_parallel's BM_FreshPages shows.
    constexpr std::int64_t perPage = 4096 / sizeof(double);
    const std::int64_t pages = (std::max<std::int64_t>(count, 0) + perPage - 1) / perPage;
    const Plan touches = plan({pages, 500.0, hugePageBytes / 4096}, threadLimit, stop);
    forEachChunk(touches, [&](std::int64_t chunk, int) {
        for (std::int64_t page = touches.split.begin(chunk); page < touches.split.end(chunk); ++page) {
            data[page * perPage] = +0.0;
        }
    });
}

void stopWorkers() { pool().stop(); }

namespace detail {

void run(int workers, Task task, void* context) { pool().run(workers, task, context); }

// How long a thread spins for its chunk's turn before it sleeps: longer
// than an earlier chunk's body usually takes to end on an idle machine.
constexpr std::chrono::microseconds turnSpin{100};

std::int64_t TailTurns::now() { return nanosecondsNow(); }

int OrderedLimit::threads(int planned) const {
    return std::max(1, std::min(planned, limit_.load(std::memory_order_relaxed)));
}

void OrderedLimit::learn(int used, std::int64_t chunks, std::int64_t bodies, std::int64_t waits) {
    // Too few chunks a thread say little; one thread waits for nothing.
    if (used < 2 || chunks < 8 * std::int64_t{used}) return;
    // A loop on fewer threads than the limit (its plan's) tells nothing of more.
    const int limit = limit_.load(std::memory_order_relaxed);
    if (waits > bodies) {
        limit_.store(std::min(limit, std::max(2, used - std::max(1, used / 4))), std::memory_order_relaxed);
    } else if (2 * waits < bodies && used >= limit) {
        limit_.store(std::min(maxThreads, used + std::max(1, used / 4)), std::memory_order_relaxed);
    }
}

TailTurns::TailTurns(int threads) : seats_(std::max(threads, 1)), seat_(new Seat[std::size_t(seats_)]) {}

bool TailTurns::await(std::int64_t chunk, Stop* stop) {
    if (spinFor([&] { return due(chunk); }, turnSpin)) return true;
    Seat& seat = seat_[std::size_t(chunk % seats_)];
    for (;;) {
        if (stopping(stop)) return false;
        {
            std::unique_lock<std::mutex> lock(seat.mutex);
            seat.asleep.store(true, std::memory_order_seq_cst);
            if (!due(chunk)) seat.wake.wait_for(lock, std::chrono::milliseconds(1));
            seat.asleep.store(false, std::memory_order_relaxed);
        }
        if (spinFor([&] { return due(chunk); }, turnSpin)) return true;
    }
}

void TailTurns::pass(std::int64_t chunk) {
    next_.store(chunk + 1, std::memory_order_seq_cst);
    for (std::int64_t next = chunk + 1; next <= chunk + 2 && next - chunk < seats_; ++next) {
        Seat& seat = seat_[std::size_t(next % seats_)];
        if (seat.asleep.load(std::memory_order_seq_cst)) {
            std::lock_guard<std::mutex> lock(seat.mutex);
            seat.wake.notify_one();
        }
    }
}

}  // namespace detail

}  // namespace frame::parallel
