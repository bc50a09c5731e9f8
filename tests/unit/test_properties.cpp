// Properties of valid calls of every entry point, on generated inputs through
// the stand-in host: inputs are left alone, a call repeated gives the same
// bits, every output element is written, every thread count and every cut of
// the work into chunks gives the same bits and the same error, calls from
// several threads at once give the same bits as one after another, and
// nothing is left allocated, whether a call returns or fails, is
// interrupted or finds the host out of memory.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <thread>

#include "entry_call.h"
#include "frame/exact_sum.h"
#include "parallel/parallel.h"
#include "scoped_env.h"

namespace {

using Bytes = std::vector<unsigned char>;

struct GeneratedCall {
    Arguments args;
    int nlhs;
};

// What to generate: a valid call, or one that breaks content limits (keys,
// segments, targets; a large one breaks several, wherever they fall); large
// calls have enough rows, segments and tokens for many small chunks.
struct Kind {
    bool broken;
    bool large;
};
using Generator = std::function<GeneratedCall(std::mt19937&, Kind)>;

class Draw {
public:
    explicit Draw(std::mt19937& rng) : rng_(rng) {}
    int integer(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    double normal() { return std::normal_distribution<double>(0.0, 1.0)(rng_); }
    double fraction() { return std::uniform_real_distribution<double>(0.0, 0.999)(rng_); }
    bool chance(double p) { return std::bernoulli_distribution(p)(rng_); }
    template <typename T>
    T pick(std::initializer_list<T> choices) {
        return *(choices.begin() + integer(0, int(choices.size()) - 1));
    }
    // A key in 1..limit, stored with a fraction that truncation drops.
    double key(int limit) { return integer(1, limit) + fraction(); }
    // Mostly ordinary values, sometimes the degenerate ones a fit produces,
    // NaNs of either sign and two payloads among them: where two NaNs meet,
    // which one a sum returns must not depend on the thread count either.
    double value() {
        const double inf = HUGE_VAL;
        return chance(0.9) ? normal() * std::exp2(integer(-8, 8)) : pick({0.0, -0.0, inf, -inf, nan(), 1e300});
    }
    double positive() { return chance(0.95) ? std::exp(normal() * 3) : pick({0.0, 1e-300, 1e300, nan()}); }
    double nan() {
        const double nans[] = {std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN(),
                               std::nan("0x99999a"), -std::nan("0x99999a")};
        return nans[integer(0, 3)];
    }
    // Column-major, rows x cols, element (i, j) from f(i, j), both 1-based.
    std::vector<double> table(int rows, int cols, const std::function<double(int, int)>& f) {
        std::vector<double> data;
        for (int j = 1; j <= cols; ++j) {
            for (int i = 1; i <= rows; ++i) data.push_back(f(i, j));
        }
        return data;
    }
    // The shape input of a kernel: its elements are never read, its class may be anything.
    standin::Array shape(int rows, int cols) {
        const mxClassID classId = pick({mxDOUBLE_CLASS, mxCHAR_CLASS, mxCELL_CLASS, mxLOGICAL_CLASS, mxINT32_CLASS});
        return standin::make(classId, std::size_t(rows), std::size_t(cols));
    }

private:
    std::mt19937& rng_;
};

standin::Array doubles(int rows, int cols, const std::vector<double>& data) {
    return standin::doubles(std::size_t(rows), std::size_t(cols), data);
}

standin::Array int32s(int rows, int cols, const std::vector<double>& data) {
    const std::vector<std::int32_t> values(data.begin(), data.end());
    return standin::int32s(std::size_t(rows), std::size_t(cols), values);
}

// Segments anywhere (overlapping, out of order), or tiling the table in order with gaps.
GeneratedCall rowshareCall(std::mt19937& rng, Kind kind) {
    Draw d(rng);
    const int scale = kind.large ? 10 : 1;
    const int n = d.integer(kind.broken ? 1 : 0, 40 * scale), c = d.integer(5, 8);
    const int s = d.integer(kind.broken ? 1 : 0, 8 * scale);
    const int r = d.integer(1, 5), rc = d.integer(1, 5);
    const bool tiled = d.chance(0.5);
    std::vector<std::vector<double>> segments;
    for (int k = 1, next = 1; k <= s; ++k) {
        int first = n > 0 ? d.integer(1, n) : 1;
        int count = d.chance(0.1) ? d.integer(-3, 0) : d.integer(0, n - first + 1);
        if (tiled) {
            first = std::min(next + d.integer(0, 2), n + 1);
            count = d.chance(0.1) ? d.integer(-3, 0) : d.integer(0, std::min(n - first + 1, 2 * n / s + 1));
            next = first + std::max(count, 0);
        }
        const double eligibleOnly = d.pick({0.0, 0.0, 1.0, -3.0, 7.0});
        segments.push_back({double(first), double(count), double(d.integer(-9, 9)), eligibleOnly});
    }
    std::vector<std::vector<double>> observations(static_cast<std::size_t>(n));
    for (auto& row : observations) {
        row = {d.key(r), d.value(), d.key(rc), d.value(),
               d.pick({1.0, 1.0, 1.0, 0.0, 2.0, std::nan(""), 1.0 + 0x1p-52})};
    }
    if (kind.broken) {
        // One segment reaching a row past the table, and in a large call more faults anywhere.
        segments[std::size_t(d.integer(kind.large ? 0 : s - 1, s - 1))] = {double(n), 2, 0, 0};
        for (int fault = kind.large ? d.integer(0, 3) : 0; fault > 0; --fault) {
            auto& row = observations[std::size_t(d.integer(0, n - 1))];
            row[std::size_t(d.pick({0, 2}))] = d.pick({0.0, std::nan(""), double(r + rc + 1), -HUGE_VAL});
        }
    }
    Arguments args;
    args.inputs.push_back(doubles(n, c, d.table(n, c, [&](int i, int j) {
        return j <= 5 ? observations[std::size_t(i - 1)][std::size_t(j - 1)] : d.value();
    })));
    args.inputs.push_back(d.shape(s, d.integer(0, 2)));
    args.inputs.push_back(int32s(s, 4, d.table(s, 4, [&](int i, int j) { return segments[i - 1][j - 1]; })));
    args.inputs.push_back(doubles(r, rc, d.table(r, rc, [&](int, int) { return d.value(); })));
    return {std::move(args), d.integer(0, 1)};
}

GeneratedCall mixstepCall(std::mt19937& rng, Kind kind) {
    Draw d(rng);
    const bool broken = kind.broken;
    // Few tokens per key, or many and blocks of them, in groups in order or
    // not; a broken call needs a component in use, or its keys are not read.
    const int scale = kind.large ? 10 : 1;
    const int n = d.chance(0.5) ? d.integer(broken ? 1 : 0, 8 * scale) : d.integer(9, 150 * scale);
    const int k = d.integer(broken ? 3 : 2, 8), c = k - 2, v = d.integer(1, 4 * scale);
    const bool sorted = d.chance(0.5);
    const int w = c + d.integer(0, 2), r = v + d.integer(0, 2), pc = d.integer(1, 4), p = d.integer(1, 4);
    const int profileCols = d.integer(4, 5), keyCols = d.integer(2, 3);
    // The last token names no group, and in a large call more tokens have a
    // bad key of some kind: the fault is the first in token order.
    std::vector<int> badGroup, badCol, badProfile;
    if (broken) badGroup.push_back(n);
    for (int fault = broken && kind.large ? d.integer(0, 3) : 0; fault > 0; --fault) {
        d.pick({&badGroup, &badCol, &badProfile})->push_back(d.integer(1, n));
    }
    auto bad = [](const std::vector<int>& tokens, int i) {
        return std::find(tokens.begin(), tokens.end(), i) != tokens.end();
    };
    Arguments args;
    args.inputs.push_back(doubles(n, k, d.table(n, k, [&](int, int j) { return j <= 2 ? d.value() : d.positive(); })));
    args.inputs.push_back(d.shape(v, w));
    args.inputs.push_back(int32s(n, keyCols, d.table(n, keyCols, [&](int i, int j) {
        if (j == 1 && bad(badGroup, i)) return double(v + 1);
        if (j == 2 && bad(badCol, i)) return double(pc + d.integer(1, 2));
        if (j == 1 && sorted) return double(1 + (i - 1) * v / std::max(n, 1));
        return double(j == 1 ? d.integer(1, v) : d.integer(1, pc));
    })));
    auto pairTable = [&] { return doubles(r, pc, d.table(r, pc, [&](int, int) { return d.positive(); })); };
    auto profileTable = [&] {
        return doubles(p, profileCols, d.table(p, profileCols, [&](int, int) { return d.positive(); }));
    };
    args.inputs.push_back(pairTable());
    args.inputs.push_back(profileTable());
    const int logWeightCols = c + d.integer(0, 1);
    auto normals = [&](int rows, int cols) {
        return doubles(rows, cols, d.table(rows, cols, [&](int, int) { return d.normal(); }));
    };
    args.inputs.push_back(normals(v, logWeightCols));
    args.inputs.push_back(normals(v + d.integer(0, 1), 1));
    args.inputs.push_back(pairTable());
    args.inputs.push_back(int32s(n, 3, d.table(n, 3, [&](int i, int j) {
        return j == 3 && bad(badProfile, i) ? double(d.pick({0, p + 1})) : double(d.integer(1, p));
    })));
    args.inputs.push_back(pairTable());
    args.inputs.push_back(profileTable());
    args.inputs.push_back(profileTable());
    return {std::move(args), d.integer(0, 9)};
}

// driftgrad and driftgradbatch take the same inputs; `m0Min` is 1 for driftgrad.
GeneratedCall driftgradCall(std::mt19937& rng, Kind kind, int m0Min) {
    Draw d(rng);
    const int scale = kind.large && m0Min == 0 ? 10 : 1;
    const int m0 = d.integer(kind.broken ? 1 : m0Min, 4 * scale), m1 = d.integer(1, 12 * scale);
    const int r = d.integer(1, 4), rc = d.integer(1, 3);
    std::vector<double> eligible;
    for (int i = 1; i <= m1; ++i) eligible.push_back(d.pick({1.0, 1.0, 0.0, std::nan("")}));
    std::vector<std::vector<double>> records;
    for (int j = 1; j <= m0; ++j) {
        const int first = d.integer(1, m1), count = d.integer(1, m1 - first + 1);
        const int target = first + d.integer(0, count - 1);
        const double eligibleOnly = d.pick({0.0, 1.0, -2.0});
        if (eligibleOnly != 0) eligible[std::size_t(target - 1)] = 1.0;
        records.push_back({double(first), double(count), double(target), d.pick({0.0, 1.0}), eligibleOnly});
    }
    std::vector<std::vector<double>> keys;
    for (int i = 1; i <= m1; ++i) keys.push_back({d.key(r), d.key(rc)});
    if (kind.broken) {
        // A target past its segment, and in a large call more faults anywhere.
        // driftgrad reads its row 1 only.
        auto& record = records[std::size_t(scale > 1 ? d.integer(0, m0 - 1) : 0)];
        record[2] = record[0] + record[1];
        for (int fault = kind.large ? d.integer(0, 3) : 0; fault > 0; --fault) {
            if (d.chance(0.5)) {
                keys[std::size_t(d.integer(0, m1 - 1))][std::size_t(d.integer(0, 1))] =
                    d.pick({0.0, std::nan(""), 99.0});
            } else {
                records[std::size_t(d.integer(0, m0 - 1))][1] = m1 + 1;  // rows past the table
            }
        }
    }
    Arguments args;
    args.inputs.push_back(d.shape(m0, d.integer(0, 2)));
    args.inputs.push_back(doubles(m1, 5, d.table(m1, 5, [&](int i, int j) {
        if (j == 1) return keys[std::size_t(i - 1)][0];
        if (j == 3) return keys[std::size_t(i - 1)][1];
        if (j == 4) return d.chance(0.9) ? d.positive() : d.pick({0.0, -0.5});
        if (j == 5) return eligible[std::size_t(i - 1)];
        return d.value();
    })));
    args.inputs.push_back(doubles(m0, 4, d.table(m0, 4, [&](int, int) { return d.normal(); })));
    args.inputs.push_back(int32s(m0, 5, d.table(m0, 5, [&](int i, int j) { return records[i - 1][j - 1]; })));
    args.inputs.push_back(int32s(1, 1, {double(r)}));
    const int pairs = r * rc;
    args.inputs.push_back(doubles(pairs, 1, d.table(pairs, 1, [&](int, int) { return d.positive(); })));
    args.inputs.push_back(doubles(pairs, 1, d.table(pairs, 1, [&](int, int) { return d.value(); })));
    args.inputs.push_back(doubles(1, 1, {d.chance(0.9) ? d.positive() : 0.0}));
    args.inputs.push_back(doubles(1, 1, {d.normal()}));
    args.inputs.push_back(doubles(pairs, 1, d.table(pairs, 1, [&](int, int) { return d.positive(); })));
    return {std::move(args), d.integer(0, 2)};
}

// Long columns or many short ones, of every magnitude, with or without the
// states of earlier sums; a broken call has a state element that is no integer.
GeneratedCall exactsumCall(std::mt19937& rng, Kind kind) {
    Draw d(rng);
    const int scale = kind.large ? 40 : 1;
    const bool tall = d.chance(0.5);
    const int rows = tall ? d.integer(0, 100 * scale) : d.integer(0, 3);
    const int cols = tall ? d.integer(1, 3) : d.integer(1, 30 * scale);
    auto term = [&](int, int) { return d.chance(0.5) ? d.value() : d.normal() * std::exp2(d.integer(-1074, 1000)); };
    Arguments args;
    args.inputs.push_back(doubles(rows, cols, d.table(rows, cols, term)));
    if (kind.broken || d.chance(0.5)) {
        std::vector<double> states;
        for (int c = 0; c < cols; ++c) {
            frame::ExactSum earlier;
            for (int k = d.integer(0, 5); k > 0; --k) earlier.add(term(0, 0));
            std::vector<double> state(frame::ExactSum::stateSize);
            earlier.writeState(state.data());
            states.insert(states.end(), state.begin(), state.end());
        }
        if (kind.broken) states[std::size_t(d.integer(0, int(states.size()) - 1))] = 0.5;
        args.inputs.push_back(doubles(frame::ExactSum::stateSize, cols, states));
    } else {
        args.inputs.push_back(doubles(0, 0, {}));
    }
    return {std::move(args), d.integer(0, 2)};
}

struct KernelCalls {
    const char* kernel;
    Generator generate;
};

void PrintTo(const KernelCalls& calls, std::ostream* out) { *out << calls.kernel; }

const KernelCalls kernels[] = {
    {"rowshare", rowshareCall},
    {"mixstep", mixstepCall},
    {"driftgrad", [](std::mt19937& rng, Kind kind) { return driftgradCall(rng, kind, 1); }},
    {"driftgradbatch", [](std::mt19937& rng, Kind kind) { return driftgradCall(rng, kind, 0); }},
    {"exactsum", exactsumCall},
};

std::vector<Bytes> bytesOf(const std::vector<standin::Array>& arrays) {
    std::vector<Bytes> bytes;
    for (const auto& array : arrays) bytes.push_back(standin::heldBytes(array.get()));
    return bytes;
}

class ValidCalls : public ::testing::TestWithParam<KernelCalls> {
protected:
    std::vector<GeneratedCall> generate(int count, Kind kind = {false, false}) const {
        std::mt19937 rng(20261222);
        std::vector<GeneratedCall> calls;
        for (int i = 0; i < count; ++i) calls.push_back(GetParam().generate(rng, kind));
        return calls;
    }
    static std::vector<Bytes> outputs(standin::Entry entry, const GeneratedCall& call) {
        return bytesOf(standin::call(entry, call.nlhs, call.args.pointers()));
    }
    // Opened before any thread starts.
    const standin::Entry entry = standinModule(GetParam().kernel).entry();
};

TEST_P(ValidCalls, LeaveInputsAloneAndRepeatToTheBit) {
    for (const GeneratedCall& call : generate(60)) {
        const auto before = bytesOf(call.args.inputs);
        const auto first = outputs(entry, call);
        EXPECT_EQ(bytesOf(call.args.inputs), before);
        EXPECT_EQ(outputs(entry, call), first);
    }
}

// The outputs of a call, or its error (identifier, then message).
std::vector<Bytes> resultOf(const std::string& kernel, const GeneratedCall& call) {
    std::string message;
    const std::string id = errorOf(kernel, call.nlhs, call.args, &message);
    if (!id.empty()) return {Bytes(id.begin(), id.end()), Bytes(message.begin(), message.end())};
    return bytesOf(callEntry(kernel, call.nlhs, call.args));
}

TEST_P(ValidCalls, EveryElementIsWrittenAndEveryThreadCountGivesTheSameBitsAndErrors) {
    const std::string kernel = GetParam().kernel;
    const std::string max = std::to_string(frame::parallel::configuredThreads());
    auto calls = generate(50, {false, true});
    for (GeneratedCall& call : generate(50, {true, true})) calls.push_back(std::move(call));
    for (const GeneratedCall& call : calls) {
        std::vector<Bytes> serial;
        {
            ScopedEnv one("MEXKERNELS_NUM_THREADS", "1"), whole("MEXKERNELS_TEST_GRAIN", nullptr);
            serial = resultOf(kernel, call);
            // Outputs made of other bytes: an element the call did not write would differ.
            standin::setUninitialisedByte(0x5A);
            EXPECT_EQ(resultOf(kernel, call), serial) << "an output element left unwritten";
            standin::setUninitialisedByte(0xA5);
        }
        for (const char* threads : {"1", "2", "3", "7", max.c_str()}) {
            for (const char* grain : {"1", "3"}) {
                ScopedEnv t("MEXKERNELS_NUM_THREADS", threads), g("MEXKERNELS_TEST_GRAIN", grain);
                ASSERT_EQ(resultOf(kernel, call), serial) << threads << " threads, grain " << grain;
            }
        }
    }
}

TEST_P(ValidCalls, ConcurrentCallsGiveTheSameBits) {
    // Every call would go to the threads: one caller at a time has them.
    ScopedEnv grain("MEXKERNELS_TEST_GRAIN", "1");
    const auto calls = generate(30);
    std::vector<std::vector<Bytes>> expected;
    for (const GeneratedCall& call : calls) expected.push_back(outputs(entry, call));

    constexpr int threads = 8;
    std::vector<std::vector<std::vector<Bytes>>> results(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            for (int round = 0; round < 5; ++round) {
                for (const GeneratedCall& call : calls) results[t].push_back(outputs(entry, call));
            }
        });
    }
    for (std::thread& worker : workers) worker.join();
    for (int t = 0; t < threads; ++t) {
        for (std::size_t i = 0; i < results[t].size(); ++i) {
            EXPECT_EQ(results[t][i], expected[i % calls.size()]) << "thread " << t << ", result " << i;
        }
    }
}

TEST_P(ValidCalls, ReturningAndFailingCallsLeaveNothingAllocated) {
    const auto valid = generate(40);
    const auto broken = generate(40, {true, false});
    for (const GeneratedCall& call : broken) ASSERT_NE(errorOf(GetParam().kernel, call.nlhs, call.args), "");
    const std::size_t before = standin::liveArrays();
    for (int round = 0; round < 10; ++round) {
        for (const GeneratedCall& call : valid) outputs(entry, call);
        for (const GeneratedCall& call : broken) errorOf(GetParam().kernel, call.nlhs, call.args);
    }
    EXPECT_EQ(standin::liveArrays(), before);
}

// The stand-in host's interrupt and failing allocation, off again when a test ends.
struct HostFaults {
    ~HostFaults() {
        standin::interruptAtPoll(-1);
        standin::failCreateAt(-1);
    }
};

TEST_P(ValidCalls, CtrlCAtAnyPollEndsTheCallWithNothingLeftAndTheNextCallWhole) {
    // The stand-in host stands for MATLAB, where an interrupted call is the error KERNEL:interrupted.
    const std::string kernel = GetParam().kernel;
    const std::size_t before = standin::liveArrays();
    const HostFaults off;
    for (const char* threads : {"1", "3"}) {
        ScopedEnv t("MEXKERNELS_NUM_THREADS", threads), g("MEXKERNELS_TEST_GRAIN", "1");
        for (const GeneratedCall& call : generate(8, {false, true})) {
            const long first = standin::interruptPolls();
            const auto whole = outputs(entry, call);
            const long polls = standin::interruptPolls() - first;  // none where no loop has work
            for (long at = 0; at < polls; at += std::max(1L, polls / 7)) {
                standin::interruptAtPoll(at);
                const std::string id = errorOf(kernel, call.nlhs, call.args);
                standin::interruptAtPoll(-1);
                // On threads the calling thread may take fewer chunks, and so poll less, than in the
                // whole call: the interrupt may come after its last poll, and the call returns.
                if (std::string(threads) == "1" || !id.empty()) {
                    EXPECT_EQ(id, kernel + ":interrupted") << "poll " << at << " of " << polls << ", " << threads;
                }
                ASSERT_EQ(outputs(entry, call), whole);
            }
        }
    }
    EXPECT_EQ(standin::liveArrays(), before);
}

TEST_P(ValidCalls, AHostWithoutMemoryForAnOutputRaisesOutOfMemoryNamingIt) {
    const std::string kernel = GetParam().kernel;
    const std::size_t before = standin::liveArrays();
    const HostFaults off;
    for (const GeneratedCall& call : generate(5)) {
        const auto whole = outputs(entry, call);
        for (int create = 0;; ++create) {
            standin::failCreateAt(create);
            std::string message;
            const std::string id = errorOf(kernel, call.nlhs, call.args, &message);
            standin::failCreateAt(-1);
            if (id.empty()) break;  // every output was made
            EXPECT_EQ(id, kernel + ":outOfMemory");
            EXPECT_EQ(message.rfind("no memory for output " + std::to_string(create + 1) + " (", 0), 0u) << message;
        }
        ASSERT_EQ(outputs(entry, call), whole);
    }
    EXPECT_EQ(standin::liveArrays(), before);
}

INSTANTIATE_TEST_SUITE_P(EveryKernel, ValidCalls, ::testing::ValuesIn(kernels),
                         [](const ::testing::TestParamInfo<KernelCalls>& info) {
                             return std::string(info.param.kernel);
                         });

}  // namespace
