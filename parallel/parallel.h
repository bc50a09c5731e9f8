// The one place where threads live, host-free. A routine cuts a loop into
// chunks of consecutive iterations and runs them here. Results never depend
// on the thread count or on the cut: chunks write disjoint elements, the
// fault reported is the one the serial loop meets first, and work that must
// be ordered (running sums) runs chunk after chunk in serial order. A loop
// given a Stop polls it before each chunk and, once it says stop, starts no
// more: each thread ends the chunk it is in, and the loop returns.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <type_traits>

#include "frame/export.h"
#include "frame/fault.h"
#include "frame/stop.h"

namespace frame::parallel {

// The most threads one call uses, whatever is asked for.
constexpr int maxThreads = 1024;

// CPUs this process may use: those of its affinity mask, and no more than
// the CPU quota of its cgroup grants (parallel/cpu_quota.h), at least one.
int allowedCpus();

// Threads a call may use: MEXKERNELS_NUM_THREADS when it holds a whole
// number >= 1, at most allowedCpus(), else allowedCpus(). Read anew at every
// call, so that a change of the environment takes effect at the next call;
// threads beyond it that earlier calls started are ended. Any other value
// than a whole number >= 1 (unset or empty aside) gives a warning
// (frame/setting_warnings.h).
int configuredThreads();

// Threads a loop of `work` nanoseconds (on one thread) is given when its
// caller sets no limit: the configured count, except that without
// MEXKERNELS_NUM_THREADS only the CPUs that the running threads of other
// processes leave free, so that a short call on a busy machine neither
// waits for threads the system cannot run at once nor takes processors from
// the others' work; but at least busyThreads(), since the system shares its
// CPUs among all running threads, and a long loop on few threads would get
// a small share of a busy machine.
int threadsToUse(double work);

// The threads a loop of `work` nanoseconds gets however busy the machine:
// one for each stretch of work long enough that a thread the system holds
// back for its time slices still pays (bench/bench_load.m), at most
// `allowed`.
int busyThreads(int allowed, double work);

// Iterations [0, items) cut into chunks of consecutive iterations, either
// as evenly as can be or, for tests, unevenly (see plan).
class Split {
public:
    static Split even(std::int64_t items, std::int64_t chunks);
    // Chunk sizes cycle through 1, 3, 2, 5, 1, 4, 7 times grain.
    static Split uneven(std::int64_t items, std::int64_t grain);

    std::int64_t chunks() const { return chunks_; }
    std::int64_t begin(std::int64_t chunk) const;
    std::int64_t end(std::int64_t chunk) const { return begin(chunk + 1); }

private:
    std::int64_t items_ = 0;
    std::int64_t chunks_ = 0;
    std::int64_t grain_ = 0;  // 0: even
};

// A loop as its routine sees it: how many iterations, roughly how long one
// takes on one thread, the most iterations a chunk may hold (for scratch
// sized per chunk; at least 7), and how many chunks a thread gets (more even
// out chunks of uneven cost; 1 for loops whose every chunk has a fixed cost).
struct Loop {
    std::int64_t items;
    double nanosecondsPerItem;
    std::int64_t maxChunk = INT64_MAX;
    std::int64_t chunksPerThread = 8;
};

// How a loop runs: on how many threads, cut how, and what may stop it
// (null: nothing).
struct Plan {
    int threads;
    Split split;
    Stop* stop = nullptr;
    // Whether an ordered loop may run on fewer threads (see
    // forEachChunkInOrder); plan() says yes, a plan written out says no.
    bool tuned = false;
};

// A loop too short to pay for threads runs on the calling thread; a longer
// one on up to threadLimit threads (0: threadsToUse(work)), each with enough
// work to pay for its start, in several chunks per thread so that uneven
// chunks even out. With a stop, no chunk holds more than some 2 ms of work,
// on one thread as on many, so that a stop is seen soon; but a loop whose
// every chunk has a fixed cost (chunksPerThread 1) keeps its few chunks.
// MEXKERNELS_TEST_GRAIN (a whole number >= 1, for tests) sends every loop to
// threadLimit threads in small uneven chunks.
Plan plan(const Loop& loop, int threadLimit, Stop* stop = nullptr);

// Sets count doubles to +0.0 on up to threadLimit threads (0:
// threadsToUse(work)), so that an output created uninitialised is first touched by
// the threads that go on to fill it. Large outputs only; small ones stay on
// the calling thread.
void fillZeros(double* data, std::int64_t count, int threadLimit, Stop* stop);

// Writes +0.0 to one element in every page of count doubles, on up to
// threadLimit threads, for an output that an ordered loop fills: the
// system then makes its fresh pages (zeroing each, bench_parallel's
// BM_FreshPages times them) here, all at once, and not in the loop's
// bodies, where each page would hold every later tail back.
void touchPages(double* data, std::int64_t count, int threadLimit, Stop* stop);

// Stops and joins every pooled thread; the next parallel loop starts them
// anew. For the host's unload hook: no thread may outlive the code it runs.
KERNELS_EXPORT void stopWorkers();

namespace detail {

using Task = void (*)(void* context, int worker);
// Runs task(context, 0) on the calling thread and task(context, w) on up to
// workers - 1 pooled threads, each with its own w in 1 .. workers - 1, and
// returns when every task that started has returned. Any task but worker
// 0's may not run at all (threads are late, short, or held by another
// call), so the tasks share the work out among themselves as they come. The
// first exception a task throws is rethrown here, after all have returned.
void run(int workers, Task task, void* context);

// The ordering of forEachChunkInOrder: whose tail is due. A thread waits
// for its chunk's turn by spinning briefly, then asleep in the seat of its
// chunk, so that a thread the system holds back (a busy machine) gets a
// processor to finish its turn on; the chunks in flight are fewer than the
// threads, so no two waiters ever share a seat.
class TailTurns {
public:
    explicit TailTurns(int threads);

    // Waits until the tail of the chunk before `chunk` has returned; false
    // if the stop said stop first (a tail of a chunk that never ran would
    // never come).
    bool await(std::int64_t chunk, Stop* stop);
    // The tail of `chunk` has returned: the next chunk's is due.
    void pass(std::int64_t chunk);

    // What the loop's threads spent, nanoseconds: in bodies, and waiting for
    // turns. Only the thread whose turn it is accounts, so plain sums do,
    // and no thread writes a shared line between turns.
    void account(std::int64_t body, std::int64_t wait) {
        bodies_ += body;
        waits_ += wait;
    }
    std::int64_t bodies() const { return bodies_; }
    std::int64_t waits() const { return waits_; }
    static std::int64_t now();

private:
    struct alignas(64) Seat {
        std::mutex mutex;
        std::condition_variable wake;
        std::atomic<bool> asleep{false};
    };
    bool due(std::int64_t chunk) const { return next_.load(std::memory_order_seq_cst) == chunk; }

    std::int64_t seats_;
    std::unique_ptr<Seat[]> seat_;
    std::atomic<std::int64_t> next_{0};
    std::int64_t bodies_ = 0, waits_ = 0;
};

// The most threads that ordered loops of one loop site run on, learnt
// from the loops of that site before (see forEachChunkInOrder): each site's
// loops have their own cost of body and tail, and a call of one routine
// must not run as another's calls before it taught.
class OrderedLimit {
public:
    int threads(int planned) const;
    void learn(int used, std::int64_t chunks, std::int64_t bodies, std::int64_t waits);

private:
    std::atomic<int> limit_{maxThreads};
};

// The limit of the loop site whose body and tail are of these types: each
// site's lambdas are a type of its own.
template <class Body, class Tail>
OrderedLimit& orderedLimitOf() {
    static OrderedLimit limit;
    return limit;
}

inline bool stopping(Stop* stop) { return stop && stop->poll(); }

template <class Body>
struct ChunkLoop {
    const Plan& plan;
    Body& body;
    std::atomic<std::int64_t> next{0};

    static void work(void* context, int worker) {
        auto& self = *static_cast<ChunkLoop*>(context);
        for (std::int64_t chunk = self.next++; chunk < self.plan.split.chunks(); chunk = self.next++) {
            if (stopping(self.plan.stop)) return;
            self.body(chunk, worker);
        }
    }
};

}  // namespace detail

// body(chunk, worker) once for every chunk of the plan's split, unless the
// plan's stop says stop; worker, in 0 .. plan.threads - 1, tells per-thread
// scratch apart.
template <class Body>
void forEachChunk(const Plan& plan, Body&& body) {
    if (plan.threads <= 1) {
        for (std::int64_t chunk = 0; chunk < plan.split.chunks() && !detail::stopping(plan.stop); ++chunk) {
            body(chunk, 0);
        }
        return;
    }
    detail::ChunkLoop<Body> loop{plan, body};
    detail::run(plan.threads, &detail::ChunkLoop<Body>::work, &loop);
}

// body(chunk, worker) returns the first fault of its chunk in serial order,
// stopping there. The result is the fault of the earliest chunk that has
// one, which is the fault a serial loop would meet first; chunks after it
// may be skipped.
template <class Body>
Fault firstFault(const Plan& plan, Body&& body) {
    std::atomic<std::int64_t> earliest{plan.split.chunks()};
    std::mutex mutex;
    Fault first;
    forEachChunk(plan, [&](std::int64_t chunk, int worker) {
        if (chunk > earliest.load(std::memory_order_relaxed)) return;
        Fault fault = body(chunk, worker);
        if (!fault) return;
        std::lock_guard<std::mutex> lock(mutex);
        if (chunk < earliest.load(std::memory_order_relaxed)) {
            first = fault;
            earliest.store(chunk, std::memory_order_relaxed);
        }
    });
    return first;
}

// body(chunk, worker) in parallel, then tail(chunk, worker) on the same
// thread once the tail of the chunk before has returned: the tails run one
// at a time in chunk order, and a chunk's tail sees everything its body and
// the earlier tails wrote. A thread waits for its chunk's turn before it
// takes the next chunk, so a body's scratch for its tail can be the
// worker's own, still in that thread's cache. For sums that must take their
// terms in serial order. Neither body nor tail may throw: the chunks after
// a lost tail would wait for it.
// The tails are a chain through every chunk, so threads that the machine
// cannot run at full speed at once (fewer cores behind the CPUs than it
// shows, or other work) hold it up, and beyond some count threads only
// wait: a tuned plan runs on fewer threads than planned when the loop
// before it at the same site waited more than it worked (a quarter fewer),
// and on more when it waited less than half as long as it worked (a
// quarter more, at least one). The results are the same on any count.
template <class Body, class Tail>
void forEachChunkInOrder(const Plan& plan, Body&& body, Tail&& tail) {
    detail::OrderedLimit& limit = detail::orderedLimitOf<std::decay_t<Body>, std::decay_t<Tail>>();
    Plan run = plan;
    if (plan.tuned) run.threads = limit.threads(plan.threads);
    detail::TailTurns turns(run.threads);
    forEachChunk(run, [&](std::int64_t chunk, int worker) {
        const std::int64_t start = detail::TailTurns::now();
        body(chunk, worker);
        const std::int64_t end = detail::TailTurns::now();
        if (!turns.await(chunk, plan.stop)) return;
        turns.account(end - start, detail::TailTurns::now() - end);
        tail(chunk, worker);
        turns.pass(chunk);
    });
    if (plan.tuned && !detail::stopping(plan.stop)) {
        limit.learn(run.threads, run.split.chunks(), turns.bodies(), turns.waits());
    }
}

}  // namespace frame::parallel
