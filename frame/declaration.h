// How a kernel declares its inputs and outputs, once: position, name, class
// and what is read. The declaration drives unpacking, the class and count
// checks and the names in every message, for any host layer: a host layer
// only turns its arrays into ArrayViews, creates outputs and raises the
// Failure that frame::explain (frame/fault.h) makes of a Fault.
#pragma once

#include <cstdint>
#include <type_traits>

#include "frame/arrays.h"
#include "frame/export.h"
#include "frame/fault.h"

namespace frame {

enum class ArrayClass : std::uint8_t {
    Double,
    Single,
    Int8,
    UInt8,
    Int16,
    UInt16,
    Int32,
    UInt32,
    Int64,
    UInt64,
    Logical,
    Char,
    Cell,
    Struct,
    FunctionHandle,
    Other
};
const char* className(ArrayClass arrayClass);

// How many of an array's dimensions a message names.
constexpr int namedDimensions = 4;

// One array as a host layer hands it over.
struct ArrayView {
    const void* data;  // the elements of a full double or int32 array; may be null otherwise
    ArrayClass arrayClass;
    bool complex;
    bool sparse;
    std::uint64_t rows;
    std::uint64_t cols;
    // An array of more than 2 dimensions, which no input may be: how many,
    // and the first namedDimensions of them, for the message.
    int dimensions = 2;
    std::uint64_t extents[namedDimensions] = {};
};

// What an input must be: a real full double or real int32 array, or any
// array, of which only the counts are read.
enum class Expect : std::uint8_t { Double, Int32, Shape };

struct DeclaredInput {
    const char* name;
    Expect expect;
    const char* read;  // what the kernel reads of it
    // Fills the field of the kernel's input struct that this input becomes.
    void (*store)(void* inputs, const ArrayView& view);
};

namespace detail {

template <class Member>
struct MemberOf;
template <class Owner, class Field>
struct MemberOf<Field Owner::*> {
    using OwnerType = Owner;
    using FieldType = Field;
};

template <auto member>
void storeField(void* inputs, const ArrayView& view) {
    using M = MemberOf<decltype(member)>;
    auto& field = static_cast<typename M::OwnerType*>(inputs)->*member;
    const auto rows = static_cast<std::int32_t>(view.rows), cols = static_cast<std::int32_t>(view.cols);
    if constexpr (std::is_same_v<typename M::FieldType, Shape>) {
        field = {rows, cols};
    } else {
        using Element = std::remove_const_t<std::remove_pointer_t<decltype(field.data)>>;
        field = {static_cast<const Element*>(view.data), rows, cols, std::int64_t{rows} * cols};
    }
}

template <class Field>
constexpr Expect expectOf() {
    if constexpr (std::is_same_v<Field, DoubleTable>) return Expect::Double;
    if constexpr (std::is_same_v<Field, Int32Table>) return Expect::Int32;
    static_assert(
        std::is_same_v<Field, DoubleTable> || std::is_same_v<Field, Int32Table> || std::is_same_v<Field, Shape>,
        "an input becomes a DoubleTable, an Int32Table or a Shape");
    return Expect::Shape;
}

}  // namespace detail

// The input that becomes field `member` of a kernel's input struct; its
// class follows from the field's type.
template <auto member>
constexpr DeclaredInput input(const char* name, const char* read) {
    using Field = typename detail::MemberOf<decltype(member)>::FieldType;
    return {name, detail::expectOf<Field>(), read, &detail::storeField<member>};
}

constexpr int maxInputs = 16;
constexpr int maxOutputs = 12;

// A kernel's call: inputs in position order (input 1 first), output names.
struct Signature {
    template <int inputCount, int outputCount>
    constexpr Signature(const char* kernel, const DeclaredInput (&inputs)[inputCount],
                        const char* const (&outputs)[outputCount])
        : kernel(kernel), inputs(inputs), inputCount(inputCount), outputs(outputs), outputCount(outputCount) {
        static_assert(inputCount <= maxInputs, "too many inputs");
        static_assert(outputCount <= maxOutputs, "too many outputs");
    }

    const char* kernel;
    const DeclaredInput* inputs;
    int inputCount;
    const char* const* outputs;
    int outputCount;
};

// The input and output counts of a call.
KERNELS_EXPORT Fault checkCounts(const Signature& signature, int nrhs, int nlhs);

// Input `position`: its class as declared, 2 dimensions, its counts below 2^31.
KERNELS_EXPORT Fault checkInput(const Signature& signature, int position, const ArrayView& view);

// Every input checked in position order, then stored by name into `inputs`,
// the kernel's input struct. The counts must be checked first.
template <class Inputs>
Fault unpack(const Signature& signature, const ArrayView* views, Inputs& inputs) {
    for (int i = 0; i < signature.inputCount; ++i) {
        if (Fault fault = checkInput(signature, i + 1, views[i])) return fault;
    }
    for (int i = 0; i < signature.inputCount; ++i) signature.inputs[i].store(&inputs, views[i]);
    return {};
}

// Output `slot` (from 1), rows x cols doubles, for which the host had no memory.
KERNELS_EXPORT Fault outputOutOfMemory(const Signature& signature, int slot, std::int64_t rows, std::int64_t cols);
// Output `slot` again, for the copy that a host which copies what it is
// returned (Octave's MEX layer) makes of it beside the output itself.
KERNELS_EXPORT Fault outputCopyOutOfMemory(const Signature& signature, int slot, std::int64_t rows, std::int64_t cols);
// Input `position` (from 1), held in another form (an Octave range), which
// could not be made an array of rows x cols.
KERNELS_EXPORT Fault inputOutOfMemory(const Signature& signature, int position, std::uint64_t rows, std::uint64_t cols);

}  // namespace frame
