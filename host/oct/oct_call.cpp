#include "host/oct/oct_call.h"

#include <algorithm>
#include <memory>
#include <type_traits>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace octhost {

namespace {

// Octave takes over an output's buffer and frees it with its arrays'
// allocator, so the buffer comes from that same allocator.
using Allocator = std::allocator<double>;
static_assert(std::is_same<Array<double>, Array<double, Allocator>>::value,
              "Octave's arrays free their elements with std::allocator<double>");
static_assert(sizeof(octave_int32) == sizeof(std::int32_t), "int32 elements are plain 32-bit integers");

// A large output's fresh pages cost more to fault in than to fill; where
// the system leaves huge pages to the program, ask for them.
void preferHugePages(double* data, std::size_t elements) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t huge = std::uintptr_t{2} << 20;
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t end = begin + elements * sizeof(double);
    const std::uintptr_t first = (begin + huge - 1) & ~(huge - 1), last = end & ~(huge - 1);
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)data;
    (void)elements;
#endif
}

// The classes as Octave's MEX layer names them, so that both layers report
// the same class for the same value.
frame::ArrayClass classOf(const octave_value& value) {
    using frame::ArrayClass;
    switch (value.builtin_type()) {
    case btyp_double:
    case btyp_complex: return ArrayClass::Double;
    case btyp_float:
    case btyp_float_complex: return ArrayClass::Single;
    case btyp_int8: return ArrayClass::Int8;
    case btyp_uint8: return ArrayClass::UInt8;
    case btyp_int16: return ArrayClass::Int16;
    case btyp_uint16: return ArrayClass::UInt16;
    case btyp_int32: return ArrayClass::Int32;
    case btyp_uint32: return ArrayClass::UInt32;
    case btyp_int64: return ArrayClass::Int64;
    case btyp_uint64: return ArrayClass::UInt64;
    case btyp_bool: return ArrayClass::Logical;
    case btyp_char: return ArrayClass::Char;
    case btyp_cell: return ArrayClass::Cell;
    case btyp_struct: return ArrayClass::Struct;
    case btyp_func_handle: return ArrayClass::FunctionHandle;
    default: return ArrayClass::Other;
    }
}

}  // namespace

Call::Call(const frame::Signature& signature, int nargout, const octave_value_list& args)
    : signature_(signature), nargout_(nargout), args_(args) {
    check(frame::checkCounts(signature, int(args.length()), nargout));
}

Call::~Call() {
    for (const Output& output : outputs_) {
        if (output.data) Allocator().deallocate(output.data, std::size_t(output.rows) * std::size_t(output.cols));
    }
}

frame::ArrayView Call::view(int input) {
    const octave_value& value = args_(input);
    frame::ArrayView view{nullptr, classOf(value), value.iscomplex(), value.issparse(), 1, 1};
    // Rows, and columns as the product of every trailing dimension, as MEX's
    // mxGetN gives them. A single element is 1 x 1 without asking for the
    // dimensions, which Octave copies (a sparse array's element count is
    // computed from them, and may not fit).
    if (view.sparse || value.numel() != 1) {
        const dim_vector dims = value.dims();
        view.rows = std::uint64_t(dims(0));
        for (int d = 1; d < dims.ndims(); ++d) view.cols *= std::uint64_t(dims(d));
    }
    // Const access only: a non-const one would make Octave copy a shared array.
    if (view.complex || view.sparse) return view;
    if (view.arrayClass == frame::ArrayClass::Double) {
        if (value.is_scalar_type()) {
            doubleScalars_[input] = value.scalar_value();
            view.data = &doubleScalars_[input];
        } else {
            view.data = doubles_[input].emplace(value.array_value()).data();
        }
    } else if (view.arrayClass == frame::ArrayClass::Int32) {
        if (value.is_scalar_type()) {
            int32Scalars_[input] = value.int32_scalar_value().value();
            view.data = &int32Scalars_[input];
        } else {
            view.data = int32s_[input].emplace(value.int32_array_value()).data();
        }
    }
    return view;
}

double* Call::output(int slot, std::int32_t rows, std::int32_t cols) {
    Output& output = outputs_[slot - 1];
    const std::size_t elements = std::size_t(rows) * std::size_t(cols);
    output.data = Allocator().allocate(elements);
    preferHugePages(output.data, elements);
    output.rows = rows;
    output.cols = cols;
    // Uninitialised: the routine writes every element, first touching a large
    // output from the threads that fill it.
    return output.data;
}

void Call::fail(const frame::Fault& fault) const {
    const frame::Failure failure = frame::explain(signature_, fault);
    // The kernel's name in front, as Octave's MEX layer puts it; the message
    // goes through "%s", so values in it are never read as a format.
    error_with_id(failure.id, "%s: %s", signature_.kernel, failure.message);
}

octave_value_list Call::results() {
    const int count = std::max(nargout_, 1);
    octave_value_list results(count);
    for (int slot = 0; slot < count && slot < signature_.outputCount; ++slot) {
        Output& output = outputs_[slot];
        // The array owns the buffer from here on; until it exists, the Call does.
        Array<double> array(output.data, dim_vector(output.rows, output.cols));
        output.data = nullptr;
        results(slot) = NDArray(array);
    }
    return results;
}

}  // namespace octhost
