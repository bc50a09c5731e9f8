#include "host/oct/oct_call.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <type_traits>

#include <octave/interpreter.h>
#include <octave/ov-int32.h>
#include <octave/ov-re-mat.h>
#include <octave/ov-scalar.h>
#include <octave/pt-eval.h>

#include "host/huge_pages.h"
#include "host/oct/octave_quit.h"

namespace octhost {

namespace {

// Octave takes over an output's buffer and frees it with its arrays'
// allocator, so the buffer comes from that same allocator: from the
// ::operator new behind it, in its form that returns null rather than throw
// when there is no memory (::operator delete takes back what either form
// gave).
using Allocator = std::allocator<double>;
static_assert(std::is_same<Array<double>, Array<double, Allocator>>::value,
              "Octave's arrays free their elements with std::allocator<double>");
static_assert(sizeof(octave_int32) == sizeof(std::int32_t), "int32 elements are plain 32-bit integers");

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

// Rows, columns as the product of every trailing dimension, as MEX's mxGetN
// gives them, and the extents of an array of more than 2 dimensions.
void setCounts(const dim_vector& dims, frame::ArrayView& view) {
    view.rows = std::uint64_t(dims(0));
    view.cols = 1;
    for (int d = 1; d < dims.ndims(); ++d) view.cols *= std::uint64_t(dims(d));
    if (dims.ndims() <= 2) return;
    view.dimensions = dims.ndims();
    for (int d = 0; d < dims.ndims() && d < frame::namedDimensions; ++d) view.extents[d] = std::uint64_t(dims(d));
}

// A full real array as its value holds it; its dimensions by reference.
template <class Elements>
frame::ArrayView arrayView(const Elements& array, frame::ArrayClass arrayClass) {
    frame::ArrayView view{array.data(), arrayClass, false, false, 1, 1};
    setCounts(array.dims(), view);
    return view;
}

}  // namespace

Call::Call(const frame::Signature& signature, int nargout, const octave_value_list& args)
    : CallBase(signature, &octavequit::interruptPending, nargout), nargout_(nargout), args_(args) {
    // No unload hook is needed for the worker threads: Octave closes a .oct
    // file with dlclose, and closing the last file that links the kernels'
    // library runs the pool's static destructor, which joins them. They need
    // no loader lock to end (the library has no thread-local storage), so the
    // join under dlclose cannot deadlock.
    check(frame::checkCounts(signature, int(args.length()), nargout));
    // The outputs the caller writes ~ ([m, ~] = ...): a kernel may leave
    // them out where their work is its own.
    const Matrix ignored = octave::interpreter::the_interpreter()->get_evaluator().ignored_fcn_outputs();
    for (octave_idx_type i = 0; i < ignored.numel(); ++i) {
        if (ignored(i) == std::floor(ignored(i)) && ignored(i) >= 2 && ignored(i) <= nargout) ignore(int(ignored(i)));
    }
}

Call::~Call() {
    for (const Output& output : outputs_) {
        if (output.data) Allocator().deallocate(output.data, std::size_t(output.rows) * std::size_t(output.cols));
    }
}

frame::ArrayView Call::view(int input) {
    const octave_value& value = args_(input);
    // The forms nearly every input has, read through their own classes'
    // const accessors: no copy, no allocation, not even of the dimensions.
    using frame::ArrayClass;
    const int type = value.type_id();
    const octave_base_value& rep = value.get_rep();
    if (type == octave_matrix::static_type_id()) {
        return arrayView(static_cast<const octave_matrix&>(rep).matrix_ref(), ArrayClass::Double);
    }
    if (type == octave_int32_matrix::static_type_id()) {
        return arrayView(static_cast<const octave_int32_matrix&>(rep).matrix_ref(), ArrayClass::Int32);
    }
    if (type == octave_scalar::static_type_id()) {
        return {&static_cast<const octave_scalar&>(rep).scalar_ref(), ArrayClass::Double, false, false, 1, 1};
    }
    if (type == octave_int32_scalar::static_type_id()) {
        return {&static_cast<const octave_int32_scalar&>(rep).scalar_ref(), ArrayClass::Int32, false, false, 1, 1};
    }

    // Any other value: its class and counts through the generic accessors.
    frame::ArrayView view{nullptr, classOf(value), value.iscomplex(), value.issparse(), 1, 1};
    // A single element is 1 x 1 without asking for the dimensions, which
    // Octave copies here (a sparse array's element count is computed from
    // them, and may not fit).
    if (view.sparse || value.numel() != 1) setCounts(value.dims(), view);
    // Of a shape input only the counts are read.
    if (view.complex || view.sparse || signature_.inputs[input].expect == frame::Expect::Shape) return view;
    // A double or int32 value held in another form, such as a range, is made
    // an array once, through const access: a non-const one would make Octave
    // copy a shared array.
    try {
        if (view.arrayClass == ArrayClass::Double) {
            view.data = doubles_.emplace_front(value.array_value()).data();
        } else if (view.arrayClass == ArrayClass::Int32) {
            view.data = int32s_.emplace_front(value.int32_array_value()).data();
        }
    } catch (const std::bad_alloc&) {
        fail(frame::inputOutOfMemory(signature_, input + 1, view.rows, view.cols));
    }
    return view;
}

double* Call::output(int slot, std::int32_t rows, std::int32_t cols) {
    Output& output = outputs_[slot - 1];
    output.made = true;
    output.rows = rows;
    output.cols = cols;
    // Octave holds a single element as a value, not as an array.
    if (rows == 1 && cols == 1) return &output.scalar;
    const std::size_t elements = std::size_t(rows) * std::size_t(cols);
    output.data = static_cast<double*>(::operator new(elements * sizeof(double), std::nothrow));
    if (!output.data) fail(frame::outputOutOfMemory(signature_, slot, rows, cols));
    hostcall::preferHugePages(output.data, elements);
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

void Call::warnAboutSettings() const {
    char message[512];
    while (frame::takeSettingWarning(message, sizeof message)) {
        warning_with_id(frame::settingWarningId, "%s: %s", signature_.kernel, message);
    }
}

void Call::interrupt() const { octavequit::raiseInterrupt(); }

octave_value_list Call::results() {
    const int count = std::max(nargout_, 1);
    int slot = 0;
    // The values that hold the outputs take some memory of their own.
    try {
        octave_value_list results(count);
        for (; slot < count && slot < signature_.outputCount; ++slot) {
            Output& output = outputs_[slot];
            if (!output.made) continue;  // written ~: the caller takes no value
            if (output.rows == 1 && output.cols == 1) {
                results(slot) = output.scalar;
                continue;
            }
            // The array owns the buffer from here on; until it exists, the Call
            // does. It is moved into an empty value: constructing the value from
            // it would copy its dimensions twice more.
            Array<double> array(output.data, dim_vector(output.rows, output.cols));
            output.data = nullptr;
            auto* value = new octave_matrix();
            results(slot) = octave_value(value);
            static_cast<Array<double>&>(value->matrix_ref()) = std::move(array);
        }
        return results;
    } catch (const std::bad_alloc&) {
        fail(frame::outputOutOfMemory(signature_, slot + 1, outputs_[slot].rows, outputs_[slot].cols));
    }
}

}  // namespace octhost
