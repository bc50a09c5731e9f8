// A small host of our own: builds input arrays, loads a built entry point by
// file name and calls it the way the host does, with exactly max(nlhs, 1)
// output slots and host errors surfacing as HostError. Like MATLAB it
// reports Ctrl-C through utIsInterruptPending(), which it lets a test raise.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "mex.h"

namespace standin {

struct HostError : std::runtime_error {
    HostError(std::string id, const std::string& message) : std::runtime_error(message), id(std::move(id)) {}
    std::string id;
};

struct ArrayDeleter {
    void operator()(mxArray* array) const { mxDestroyArray(array); }
};
using Array = std::unique_ptr<mxArray, ArrayDeleter>;

// A zero-filled array of any class. Complex and sparse are flags only: the
// data stay real, which is all a caller that rejects them can notice.
Array make(mxClassID classId, std::size_t rows, std::size_t cols, bool complex = false, bool sparse = false);
// A zero-filled array of 3 or more dimensions, the last not 1 (as the host
// keeps them): rows, and columns as the product of the rest.
Array withDimensions(mxClassID classId, const std::vector<std::size_t>& dimensions);
// An array that claims rows x cols but holds only a few elements: it lets
// the 2^31 limits be reached without the memory. Reading past what it holds
// is a fault the sanitizers report.
Array declared(mxClassID classId, std::size_t rows, std::size_t cols);

Array doubles(std::size_t rows, std::size_t cols, const std::vector<double>& values);
Array int32s(std::size_t rows, std::size_t cols, const std::vector<std::int32_t>& values);
Array scalar(double value);

std::vector<double> values(const mxArray* array);
// Every byte an array holds, of any class: for checking that a call left it alone.
std::vector<unsigned char> heldBytes(const mxArray* array);
std::size_t rows(const mxArray* array);
std::size_t cols(const mxArray* array);

// What every byte of an array made by mxCreateUninitNumericMatrix holds
// (0xA5 unless set): two calls with different bytes give the same outputs
// only when the call wrote every element.
void setUninitialisedByte(unsigned char byte);

// Arrays alive in the stand-in now; a call that leaks raises this.
std::size_t liveArrays();

// Ctrl-C in the middle of a call: utIsInterruptPending() finds an interrupt
// pending from its poll `poll` on (0: the next one), until this is called
// again; a negative poll: never (the default).
void interruptAtPoll(long poll);
// The polls so far, by the calling thread of any call.
long interruptPolls();

// The warnings that calls issued (mexWarnMsgIdAndTxt, on their calling
// thread) since the last take.
struct Warning {
    std::string id, message;
};
std::vector<Warning> takeWarnings();

// The host runs out of memory: the mxCreate* call `create` creates from now
// inside a call (0: the next) throws std::bad_alloc, as a host's new does;
// once, then never again. Negative: none fails (the default).
void failCreateAt(long create);

using Entry = void (*)(int, mxArray**, int, const mxArray**);

// A built entry point, opened by file name as a host opens a MEX file; the
// exit function it registered runs before it is closed, as the host runs it.
class Module {
public:
    explicit Module(const std::string& path);
    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;
    Entry entry() const { return entry_; }

private:
    void* handle_;
    Entry entry_;
};

// Calls the entry point. Arrays it created but did not return are freed, as
// the host frees them, whether the call returned or raised an error.
std::vector<Array> call(Entry entry, int nlhs, const std::vector<const mxArray*>& inputs);

}  // namespace standin
