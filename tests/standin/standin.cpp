/*
 * Plays the host inside the test process: arrays are heap records kept in a registry, the mx and
 * mex functions work on those records, and standin::call runs an entry point between its own setup
 * and cleanup. Two thread-local pointers join these parts: call sets them before the entry runs
 * and clears them afterwards. While they are set, created arrays are logged for cleanup and the
 * thread counts as the calling one; on worker threads they stay null, which is how off-thread use
 * is noticed. Detected misuse surfaces as std::logic_error, apart from the HostError an entry
 * raises itself.
 */
#include "standin.h"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <utility>

struct mxArray_tag {
    mxClassID classId;
    bool complex;
    bool sparse;
    // 64-bit counts on the usual hosts, unlike the 32-bit mwSize, so a declared array can claim
    // more than 2^31 elements.
    std::size_t rows;
    std::size_t cols;                // the product of every dimension after the first
    std::size_t held;                // elements behind data: rows x cols, fewer for a declared array
    void* data;                      // exactly the bytes held, so the sanitizers see any overrun
    std::vector<mwSize> dimensions;  // of an array of more than 2; else empty
};

namespace {

// Held for each access to live, exitFunctions and warnings. It is not recursive, so code that may
// destroy an array must not run under it.
std::mutex registryMutex;
// The arrays not yet destroyed, whether a test or an entry made them; an address missing from here
// on destruction is a double free.
std::set<mxArray*> live;
// Points at the created list local to call(), on the calling thread only. Null outside a call, so
// the arrays a test builds are not taken for temporaries.
thread_local std::vector<mxArray*>* createdInCall = nullptr;
// As the host does, each entry point's exit function runs before its file is unloaded.
thread_local standin::Entry entryInCall = nullptr;
// One function per entry point: a later registration replaces the earlier one.
std::map<standin::Entry, void (*)()> exitFunctions;
std::atomic<unsigned char> uninitialisedByte{0xA5};

// Counted on the same scale as polls, which is never reset between calls; -1 means no interrupt.
std::atomic<long> interruptPoll{-1};  // the poll from which an interrupt is pending
std::atomic<long> polls{0};
std::atomic<long> offThreadPolls{0};     // by a thread that is not a call's
std::atomic<long> failingCreate{-1};     // the creates before the one that fails
std::vector<standin::Warning> warnings;  // guarded by registryMutex

std::size_t elementSize(mxClassID classId) {
    switch (classId) {
    case mxDOUBLE_CLASS:
    case mxINT64_CLASS:
    case mxUINT64_CLASS: return 8;
    case mxSINGLE_CLASS:
    case mxINT32_CLASS:
    case mxUINT32_CLASS: return 4;
    case mxINT16_CLASS:
    case mxUINT16_CLASS:
    case mxCHAR_CLASS: return 2;
    case mxINT8_CLASS:
    case mxUINT8_CLASS:
    case mxLOGICAL_CLASS: return 1;
    default: return sizeof(void*);  // cell, struct: a list of handles
    }
}

// Registers a zero-filled array. The claimed shape and the allocated elements are separate
// arguments, since declared() claims more than it holds; with nothing to hold, data stays null.
mxArray* create(mxClassID classId, std::size_t rows, std::size_t cols, std::size_t held) {
    auto* array = new mxArray{classId, false, false, rows, cols, held, nullptr, {}};
    const std::size_t bytes = held * elementSize(classId);
    if (bytes > 0) {
        array->data = ::operator new(bytes);
        std::memset(array->data, 0, bytes);
    }
    std::lock_guard<std::mutex> lock(registryMutex);
    live.insert(array);
    if (createdInCall) createdInCall->push_back(array);
    return array;
}

}  // namespace

extern "C" {

std::size_t mxGetM(const mxArray* array) { return array->rows; }
std::size_t mxGetN(const mxArray* array) { return array->cols; }
std::size_t mxGetNumberOfElements(const mxArray* array) { return array->rows * array->cols; }
mwSize mxGetNumberOfDimensions(const mxArray* array) {
    return array->dimensions.empty() ? 2 : mwSize(array->dimensions.size());
}
const mwSize* mxGetDimensions(const mxArray* array) {
    // A list of 32-bit counts cannot hold those of a declared array.
    if (array->dimensions.empty()) throw std::logic_error("stand-in host: mxGetDimensions of a matrix");
    return array->dimensions.data();
}
mxClassID mxGetClassID(const mxArray* array) { return array->classId; }
bool mxIsDouble(const mxArray* array) { return array->classId == mxDOUBLE_CLASS; }
bool mxIsInt32(const mxArray* array) { return array->classId == mxINT32_CLASS; }
bool mxIsComplex(const mxArray* array) { return array->complex; }
bool mxIsSparse(const mxArray* array) { return array->sparse; }
void* mxGetData(const mxArray* array) { return array->data; }
double* mxGetPr(const mxArray* array) { return static_cast<double*>(array->data); }

mxArray* mxCreateNumericArray(mwSize ndim, const mwSize* dims, mxClassID classId, mxComplexity complexity) {
    // A count of 2^31 narrowed to mwSize turns negative, so it stops here instead of becoming a
    // huge allocation.
    if (ndim != 2 || dims[0] < 0 || dims[1] < 0 || complexity != mxREAL) {
        throw std::logic_error("stand-in host: unexpected mxCreateNumericArray call");
    }
    // The order of the two tests matters: outside a call the countdown is left alone. After
    // failCreateAt(2), two creates read 2 and 1, the third reads 0 and throws, and later ones read
    // negative values.
    if (createdInCall && failingCreate.fetch_sub(1) == 0) throw std::bad_alloc();
    const std::size_t rows = std::size_t(dims[0]), cols = std::size_t(dims[1]);
    return create(classId, rows, cols, rows * cols);
}

mxArray* mxCreateDoubleMatrix(mwSize rows, mwSize cols, mxComplexity complexity) {
    const mwSize dims[2] = {rows, cols};
    return mxCreateNumericArray(2, dims, mxDOUBLE_CLASS, complexity);
}

mxArray* mxCreateUninitNumericMatrix(mwSize rows, mwSize cols, mxClassID classId, mxComplexity complexity) {
    const mwSize dims[2] = {rows, cols};
    mxArray* array = mxCreateNumericArray(2, dims, classId, complexity);
    // Overwrites the zeros from create(), so that an element the entry forgets to write shows up
    // as this byte pattern.
    if (array->data) std::memset(array->data, uninitialisedByte.load(), array->held * elementSize(classId));
    return array;
}

void mxDestroyArray(mxArray* array) {
    if (!array) return;
    {
        std::lock_guard<std::mutex> lock(registryMutex);
        // The pointer is looked up before it is dereferenced, so a second free is reported without
        // touching released memory.
        if (live.erase(array) == 0) throw std::logic_error("stand-in host: array freed twice");
        if (createdInCall) {
            auto& created = *createdInCall;
            // Without this, call() would free the array again when it clears up the temporaries.
            created.erase(std::remove(created.begin(), created.end(), array), created.end());
        }
    }
    ::operator delete(array->data);
    delete array;
}

void mexErrMsgIdAndTxt(const char* id, const char* format, ...) {
    char message[1024];
    va_list args;
    va_start(args, format);
    // Longer messages are cut to 1023 characters and the terminator.
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    // The exception unwinds the entry's frames, so control does not return to the entry after an
    // error, just as in the host.
    throw standin::HostError(id, message);
}

void mexWarnMsgIdAndTxt(const char* id, const char* format, ...) {
    if (!entryInCall) throw std::logic_error("stand-in host: mexWarnMsgIdAndTxt off the calling thread");
    char message[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    std::lock_guard<std::mutex> lock(registryMutex);
    warnings.push_back({id, message});
}

bool utIsInterruptPending(void) {
    // Counted rather than thrown, because an exception that escapes a worker thread ends the
    // process; call() raises the error once the entry is done.
    if (!entryInCall) {
        offThreadPolls++;
        return false;
    }
    const long poll = polls++;
    const long from = interruptPoll.load();
    // If 5 polls have happened, interruptAtPoll(2) sets from to 7: polls 5 and 6 answer false,
    // poll 7 and those after it true.
    return from >= 0 && poll >= from;
}

int mexAtExit(void (*exitFunction)(void)) {
    if (!entryInCall) throw std::logic_error("stand-in host: mexAtExit outside a call");
    std::lock_guard<std::mutex> lock(registryMutex);
    exitFunctions[entryInCall] = exitFunction;
    return 0;
}

}  // extern "C"

namespace standin {

Array make(mxClassID classId, std::size_t rows, std::size_t cols, bool complex, bool sparse) {
    Array array(create(classId, rows, cols, rows * cols));
    array->complex = complex;
    array->sparse = sparse;
    return array;
}

Array withDimensions(mxClassID classId, const std::vector<std::size_t>& dimensions) {
    if (dimensions.size() < 3 || dimensions.back() == 1) throw std::logic_error("stand-in host: not an N-D array");
    std::size_t cols = 1;
    // Extents {4, 3, 2} become 4 rows and 6 columns, with the full list kept beside them.
    for (std::size_t d = 1; d < dimensions.size(); ++d) cols *= dimensions[d];
    Array array = make(classId, dimensions[0], cols);
    for (std::size_t extent : dimensions) array->dimensions.push_back(mwSize(extent));
    return array;
}

Array declared(mxClassID classId, std::size_t rows, std::size_t cols) {
    // 50000 x 50000 claims 2.5e9 elements, yet 16 are allocated.
    return Array(create(classId, rows, cols, std::min<std::size_t>(rows * cols, 16)));
}

Array doubles(std::size_t rows, std::size_t cols, const std::vector<double>& data) {
    if (data.size() != rows * cols) throw std::logic_error("stand-in host: wrong element count");
    Array array = make(mxDOUBLE_CLASS, rows, cols);
    // An empty array has null data, which memcpy must not be given even for zero bytes.
    if (!data.empty()) std::memcpy(array->data, data.data(), data.size() * sizeof(double));
    return array;
}

Array int32s(std::size_t rows, std::size_t cols, const std::vector<std::int32_t>& data) {
    if (data.size() != rows * cols) throw std::logic_error("stand-in host: wrong element count");
    Array array = make(mxINT32_CLASS, rows, cols);
    if (!data.empty()) std::memcpy(array->data, data.data(), data.size() * sizeof(std::int32_t));
    return array;
}

Array scalar(double value) { return doubles(1, 1, {value}); }

std::vector<double> values(const mxArray* array) {
    if (array->classId != mxDOUBLE_CLASS) throw std::logic_error("stand-in host: not double");
    const auto* data = static_cast<const double*>(array->data);
    // Reads the claimed rows x cols elements, so the array must be held in full; for a declared
    // one use heldBytes.
    return std::vector<double>(data, data + array->rows * array->cols);
}

std::vector<unsigned char> heldBytes(const mxArray* array) {
    const auto* data = static_cast<const unsigned char*>(array->data);
    return std::vector<unsigned char>(data, data + array->held * elementSize(array->classId));
}

std::size_t rows(const mxArray* array) { return array->rows; }
std::size_t cols(const mxArray* array) { return array->cols; }

void setUninitialisedByte(unsigned char byte) { uninitialisedByte = byte; }

std::size_t liveArrays() {
    std::lock_guard<std::mutex> lock(registryMutex);
    return live.size();
}

// Turns a poll counted from now into one counted from the start of the process.
void interruptAtPoll(long poll) { interruptPoll = poll < 0 ? -1 : polls.load() + poll; }
long interruptPolls() { return polls.load(); }

std::vector<Warning> takeWarnings() {
    std::lock_guard<std::mutex> lock(registryMutex);
    return std::exchange(warnings, {});
}

void failCreateAt(long create) { failingCreate = create < 0 ? -1 : create; }

Module::Module(const std::string& path) {
    // RTLD_LOCAL keeps the mexFunction of each opened file apart; the lookup goes through the
    // handle.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) throw std::runtime_error("cannot open " + path + ": " + dlerror());
    entry_ = reinterpret_cast<Entry>(dlsym(handle_, "mexFunction"));
    if (!entry_) throw std::runtime_error(path + " has no mexFunction");
}

Module::~Module() {
    void (*exitFunction)() = nullptr;
    {
        // The lock ends with this block, before the exit function runs: that function may destroy
        // arrays, which takes the same mutex.
        std::lock_guard<std::mutex> lock(registryMutex);
        const auto found = exitFunctions.find(entry_);
        if (found != exitFunctions.end()) {
            exitFunction = found->second;
            exitFunctions.erase(found);
        }
    }
    // Must come before dlclose, which may unmap the function's code.
    if (exitFunction) exitFunction();
    dlclose(handle_);
}

std::vector<Array> call(Entry entry, int nlhs, const std::vector<const mxArray*>& inputs) {
    // A heap block of exactly the slots the host provides: a write past them is caught.
    const std::size_t slotCount = std::size_t(std::max(nlhs, 1));
    // The trailing parentheses null the slots, so one the entry never filled can be told apart.
    std::unique_ptr<mxArray*[]> slots(new mxArray*[slotCount]());
    std::vector<mxArray*> created;
    createdInCall = &created;
    entryInCall = entry;
    // Only the calling thread may ask the host whether to stop.
    const long offThreadBefore = offThreadPolls.load();
    // Compares with the count before the call, as the counter is never reset.
    auto checkPollingThreads = [&] {
        if (offThreadPolls.load() != offThreadBefore) {
            throw std::logic_error("stand-in host: utIsInterruptPending called off the calling thread");
        }
    };
    auto freeTemporaries = [&](bool keepSlots) {
        // Cleared before the loop: otherwise mxDestroyArray would erase from created while it is
        // being iterated.
        createdInCall = nullptr;
        entryInCall = nullptr;
        for (mxArray* array : created) {
            const bool returned =
                keepSlots && std::find(slots.get(), slots.get() + slotCount, array) != slots.get() + slotCount;
            if (!returned) mxDestroyArray(array);
        }
    };
    try {
        entry(nlhs, slots.get(), int(inputs.size()), const_cast<const mxArray**>(inputs.data()));
    } catch (...) {
        // After an error nothing is returned, so arrays already placed in output slots are freed
        // too.
        freeTemporaries(false);
        checkPollingThreads();
        throw;
    }
    freeTemporaries(true);
    checkPollingThreads();
    std::vector<Array> outputs;
    for (std::size_t slot = 0; slot < slotCount; ++slot) {
        // With nlhs = 0 the single slot may stay empty, and the result then holds one null Array.
        if (!slots[slot] && slot < std::size_t(nlhs)) {
            throw std::logic_error("stand-in host: output slot left empty");
        }
        outputs.emplace_back(slots[slot]);
    }
    return outputs;
}

}  // namespace standin
