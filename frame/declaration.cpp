/*
 * Holds a call against a kernel's Signature and words the message for whatever breaks it.
 * checkCounts comes first, since unpack then walks as many views as the Signature declares. unpack
 * passes each view through checkInput before it stores the first one, so the narrowing to 32-bit
 * counts in storeField relies on the limits tested here. The out-of-memory functions check
 * nothing: they build the Fault for an allocation that has already failed.
 */
#include "frame/declaration.h"

#include <cstdio>
#include <cstring>

#include "frame/limits.h"

namespace frame {

// There is no default case, so compilers that warn about unhandled enumerators can point out one
// missing here. Other, or a value outside the enum, ends at "unknown".
const char* className(ArrayClass arrayClass) {
    switch (arrayClass) {
    case ArrayClass::Double: return "double";
    case ArrayClass::Single: return "single";
    case ArrayClass::Int8: return "int8";
    case ArrayClass::UInt8: return "uint8";
    case ArrayClass::Int16: return "int16";
    case ArrayClass::UInt16: return "uint16";
    case ArrayClass::Int32: return "int32";
    case ArrayClass::UInt32: return "uint32";
    case ArrayClass::Int64: return "int64";
    case ArrayClass::UInt64: return "uint64";
    case ArrayClass::Logical: return "logical";
    case ArrayClass::Char: return "char";
    case ArrayClass::Cell: return "cell";
    case ArrayClass::Struct: return "struct";
    case ArrayClass::FunctionHandle: return "function handle";
    case ArrayClass::Other: break;
    }
    return "unknown";
}

Fault checkCounts(const Signature& signature, int nrhs, int nlhs) {
    // Inputs must match exactly, an empty array standing in for one that is not used, while
    // outputs have only an upper limit: a caller may ask for fewer.
    if (nrhs != signature.inputCount) {
        return makeFault("nrhs", "takes %s, got %d", counted(signature.inputCount, "input", "inputs").text, nrhs);
    }
    if (nlhs > signature.outputCount) {
        char names[160] = "";
        for (int k = 0; k < signature.outputCount; ++k) {
            // strncat's limit counts the characters appended, not the buffer's size, and it adds a
            // terminator besides: hence the space left less 1. A list too long for the buffer is
            // cut short.
            std::strncat(names, k == 0 ? "" : ", ", sizeof names - std::strlen(names) - 1);
            std::strncat(names, signature.outputs[k], sizeof names - std::strlen(names) - 1);
        }
        return makeFault("nlhs", "returns at most %s (%s); %d were asked for",
                         counted(signature.outputCount, "output", "outputs").text, names, nlhs);
    }
    return {};
}

namespace {

// "2 x 5 x 2", or "2 x 5 x 2 x 3 x ... (7 dimensions)" past the ones named.
struct Extents {
    char text[160];
};
// An array of 7 dimensions has its first 4 named and then the total. The text fits: four extents
// of up to 20 digits with three separators take 89 characters, and the tail about 30 more, so used
// stays below the buffer's size and the space left cannot wrap around.
Extents extentsOf(const ArrayView& view) {
    Extents extents{};
    const int named = view.dimensions < namedDimensions ? view.dimensions : namedDimensions;
    int used = 0;
    for (int d = 0; d < named; ++d) {
        used += std::snprintf(extents.text + used, sizeof extents.text - used, d == 0 ? "%llu" : " x %llu",
                              static_cast<unsigned long long>(view.extents[d]));
    }
    if (view.dimensions > named) {
        std::snprintf(extents.text + used, sizeof extents.text - used, " x ... (%d dimensions)", view.dimensions);
    }
    return extents;
}

}  // namespace

// Tests run from class to dimensions to size, and the first to fail is the one reported. Positions
// count from 1, the declarations from 0.
Fault checkInput(const Signature& signature, int position, const ArrayView& view) {
    const DeclaredInput& declared = signature.inputs[position - 1];
    // Only one word is shown: an array both sparse and complex is called sparse.
    const char* flavour = view.sparse ? "sparse " : view.complex ? "complex " : "";
    // Sparse and complex arrays are refused even when their class is double, because the kernel
    // reads data as one plain double per element. An input declared as Shape passes both class
    // tests, since its data is not read.
    if (declared.expect == Expect::Double && (view.arrayClass != ArrayClass::Double || view.complex || view.sparse)) {
        return makeFault("badClass", "{%s} must be a real full double array, not %s%s", declared.name, flavour,
                         className(view.arrayClass));
    }
    if (declared.expect == Expect::Int32 && (view.arrayClass != ArrayClass::Int32 || view.complex || view.sparse)) {
        return makeFault("badClass", "{%s} must be a real int32 array, not %s%s", declared.name, flavour,
                         className(view.arrayClass));
    }
    if (view.dimensions > 2) {
        return makeFault("badShape", "{%s} is %s; no input has more than 2 dimensions", declared.name,
                         extentsOf(view).text);
    }
    // Compared as 64-bit values, before anything narrows them: a count of 2^32 + 1 cast to 32 bits
    // first would look like 1. Two counts below 2^31 also keep rows x cols below 2^62, within the
    // 64-bit elements.
    if (view.rows >= std::uint64_t(countLimit) || view.cols >= std::uint64_t(countLimit)) {
        return makeFault("tooLarge", "{%s} is %llu x %llu; counts must stay below 2^31", declared.name,
                         static_cast<unsigned long long>(view.rows), static_cast<unsigned long long>(view.cols));
    }
    return {};
}

Fault outputOutOfMemory(const Signature& signature, int slot, std::int64_t rows, std::int64_t cols) {
    // Named by its slot here: an input may have the same name (exactsum's states).
    return makeFault("outOfMemory", "no memory for output %d (%s), %lld x %lld doubles", slot,
                     signature.outputs[slot - 1], static_cast<long long>(rows), static_cast<long long>(cols));
}

Fault outputCopyOutOfMemory(const Signature& signature, int slot, std::int64_t rows, std::int64_t cols) {
    return makeFault("outOfMemory",
                     "no memory for {%s}, %lld x %lld doubles, twice over: the host copies what a MEX file returns",
                     signature.outputs[slot - 1], static_cast<long long>(rows), static_cast<long long>(cols));
}

// The counts are unsigned 64-bit, as in ArrayView, so a size past the 2^31 limit is still printed
// in full.
Fault inputOutOfMemory(const Signature& signature, int position, std::uint64_t rows, std::uint64_t cols) {
    return makeFault("outOfMemory", "no memory to make {%s} an array of %llu x %llu",
                     signature.inputs[position - 1].name, static_cast<unsigned long long>(rows),
                     static_cast<unsigned long long>(cols));
}

}  // namespace frame
