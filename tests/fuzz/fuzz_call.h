// Fuzzing an entry point through the stand-in host. The fuzz bytes pick an
// argument list close to the kernel's valid call (sizes, then per input a
// class, a shape and its elements) and an output count; the call must either
// raise a host error `kernel:mnemonic` or return outputs of the designed
// shapes, leave its inputs alone and leak nothing, and the same call on a
// few threads in small uneven chunks must give the same error or the same
// output bytes as the serial call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "standin.h"

namespace fuzz {

// A dimension of a valid call: size variable `var`, or `constant` when var < 0.
struct Dim {
    int var;
    std::size_t constant;
};
inline Dim size(int var) { return {var, 0}; }
inline Dim fixed(std::size_t constant) { return {-1, constant}; }

struct InputLayout {
    mxClassID classId;
    Dim rows;
    Dim cols;
};

struct Shape {
    std::size_t rows;
    std::size_t cols;
};

struct Kernel {
    const char* name;
    std::vector<int> sizeMax;         // size variable j takes 0..sizeMax[j]
    std::vector<InputLayout> inputs;  // the valid call, input by input
    int maxOutputs;
    // The shapes of outputs 1..maxOutputs for an argument list the call accepted.
    std::function<std::vector<Shape>(const std::vector<const mxArray*>&)> outputs;
    // The error mnemonics its help documents; any other error is a fault.
    std::vector<std::string> mnemonics;
};

// A call written as the decoder reads it: every input of its template class
// and shape, elements in column-major order. Seeds are valid calls.
struct Seed {
    const char* name;
    int nlhs;
    std::vector<int> sizes;
    std::vector<std::vector<double>> elements;
};

// Defined by each kernel's fuzzer.
const Kernel& kernel();
std::vector<Seed> seeds();

// Decodes and calls one fuzz input, aborting on any broken expectation.
// Returns the identifier of the error raised, or "" when the call returned.
std::string runOne(const Kernel& kernel, standin::Entry entry, const std::uint8_t* data, std::size_t size);

// The bytes that decode to `seed`; throws when an element count is wrong.
std::vector<std::uint8_t> encode(const Kernel& kernel, const Seed& seed);

}  // namespace fuzz
