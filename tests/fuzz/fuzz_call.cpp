/*
 * Decodes fuzz bytes into arguments for a kernel's entry point, makes the call once serially and
 * once threaded, and aborts the process when a check fails. The bytes are consumed strictly in
 * order: output count, input count, sizes, then for every input a class byte, a shape byte and its
 * elements. decodeInput turns them into host arrays, callWith makes and checks a call, and runOne
 * compares the two outcomes. encode writes the layout that runOne reads, so the two must change
 * together, and reordering reads or tables gives stored corpus files another meaning.
 */
#include "fuzz_call.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <utility>

namespace fuzz {

namespace {

// Values that sit on or next to a limit somewhere: small keys and counts,
// the ends of the 32-bit range, non-finite values, exp's overflow and
// underflow points, the eligibility flag and its neighbours.
// clang-format off
const double palette[] = {
    1, 2, 3, 4, 5, 6, 7, 8, 0, -1, -2, -3, 9, 10, 11, 12, 13, 16, 100,
    std::numeric_limits<double>::quiet_NaN(), HUGE_VAL, -HUGE_VAL, 1e12, -1e12,
    2147483648.0, 2147483647.0, -2147483648.0, -2147483649.0, 4294967296.0, 4294967297.0,
    2147483647.5, 0.5, 1.5, 2.9, 0.999999, 1 + DBL_EPSILON, -0.0, 0.25, 0.75,
    DBL_MAX, -DBL_MAX, DBL_MIN, 4.9e-324, 1e300, 1e-300, 710, -746, 9007199254740992.0};
// clang-format on
constexpr std::size_t paletteSize = sizeof palette / sizeof palette[0];
// Element codes 254 and 255 announce raw bytes to follow, four for an int32 and eight for a
// double. Lower codes are reduced modulo the number of choices, so the palette must stay shorter
// than 254 entries for encode's indices to survive.
constexpr std::uint8_t rawInt32Code = 254;
constexpr std::uint8_t rawDoubleCode = 255;
// 160 of the 256 byte values keep the valid class or shape, so many decoded calls get past the
// kernel's first argument checks.
constexpr std::uint8_t templateBelow = 160;  // class and shape bytes below this keep the valid call's
// Bytes 240 to 255 give 0 to 15 inputs; a lower byte keeps the kernel's own number.
constexpr std::uint8_t countsFrom = 240;     // an input count byte from here on sets the count

// A class with its complex and sparse flags, which decodeInput can put in place of the one the
// layout asks for.
struct Flavour {
    mxClassID classId;
    bool complex;
    bool sparse;
};
// clang-format off
const Flavour otherClasses[] = {
    {mxDOUBLE_CLASS, false, false}, {mxINT32_CLASS, false, false},  {mxSINGLE_CLASS, false, false},
    {mxLOGICAL_CLASS, false, false}, {mxCHAR_CLASS, false, false},  {mxUINT8_CLASS, false, false},
    {mxINT64_CLASS, false, false},  {mxUINT32_CLASS, false, false}, {mxDOUBLE_CLASS, true, false},
    {mxINT32_CLASS, true, false},   {mxDOUBLE_CLASS, false, true},  {mxLOGICAL_CLASS, false, true},
    {mxCELL_CLASS, false, false},   {mxSTRUCT_CLASS, false, false}, {mxFUNCTION_CLASS, false, false},
    {mxINT8_CLASS, false, false},   {mxINT16_CLASS, false, false},  {mxUINT16_CLASS, false, false},
    {mxUINT64_CLASS, false, false}, {mxUNKNOWN_CLASS, false, false}};
// clang-format on

enum Reshape {
    // The position in this list decides which shape byte selects an entry: byte 160 is RowsUp, 167
    // is Explicit. The 96 bytes from 160 up spread evenly over the 16 entries, and inserting or
    // reordering one changes how existing inputs decode.
    RowsUp,
    RowsDown,
    ColsUp,
    ColsDown,
    NoRows,
    NoCols,
    Transposed,
    Explicit,
    Paged,  // a third dimension, which no input may have
    // Declared only, never allocated: every count here must be refused.
    HugeRows,
    HugeCols,
    HugeBoth,
    // 2^32 is added to the valid count: 3 rows become 4294967299, which reads as 3 again if
    // narrowed to 32 bits.
    WrappingRows,
    WrappingCols,
    // Legal counts at the limit, holding no elements.
    MaxRowsEmpty,
    MaxColsEmpty,
    // Must stay last, because decodeInput uses it as the modulus for the shape byte.
    ReshapeCount
};

// Ends in abort, not in an exception or return code, so that libFuzzer records the current input
// as a crash. Code after a call to it may rely on the failed condition not holding.
[[noreturn]] void failRun(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::fprintf(stderr, "fuzz: ");
    std::vfprintf(stderr, format, args);
    std::fprintf(stderr, "\n");
    va_end(args);
    std::abort();
}

// A forward cursor over the fuzz bytes, which it does not own; the buffer must outlive it. Reads
// cannot fail, so the decoders need no length checks.
class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : data_(data), left_(size) {}
    // Past the end every byte reads as 0: short inputs decode to the valid call's layout.
    std::uint8_t byte() {
        if (left_ == 0) return 0;
        --left_;
        return *data_++;
    }
    template <typename T>
    T raw() {
        // Gathered through byte(), so a value cut off by the end of the input is completed with
        // zeros. The bytes are taken in the machine's own order, which is also how encode writes
        // them. T must be trivially copyable.
        unsigned char bytes[sizeof(T)];
        for (unsigned char& b : bytes) b = byte();
        T value;
        std::memcpy(&value, bytes, sizeof value);
        return value;
    }

private:
    const std::uint8_t* data_;
    std::size_t left_;
};

// A dim.var of 0 or more must be a valid index into sizes, and that size must not be negative,
// since the cast would turn it into a huge count. fixed(1) has var -1 and gives 1.
std::size_t dimension(const Dim& dim, const std::vector<int>& sizes) {
    return dim.var < 0 ? dim.constant : std::size_t(sizes[std::size_t(dim.var)]);
}

double decodeValue(Reader& in, const std::vector<int>& sizes) {
    const std::uint8_t code = in.byte();
    if (code == rawDoubleCode) return in.raw<double>();
    if (code == rawInt32Code) return in.raw<std::int32_t>();
    // Past the palette: one below, at and one above each size of the call.
    const std::size_t choices = paletteSize + 3 * sizes.size();
    // The palette has 48 entries, so two sizes make 54 choices. Code 52 is 4 past the palette: 4 /
    // 3 picks sizes[1] and 4 % 3 = 1 adds nothing, giving that size itself; 51 gives one less and
    // 53 one more.
    const std::size_t choice = code % choices;
    if (choice < paletteSize) return palette[choice];
    const std::size_t relative = choice - paletteSize;
    return sizes[relative / 3] + double(relative % 3) - 1.0;
}

// Converts to an integer type without undefined behaviour: NaN becomes 0, values at or beyond a
// limit become that limit, and the rest are truncated, 2.9 to 2.
template <typename T>
T clamped(double value) {
    if (std::isnan(value)) return 0;
    if (value <= double(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
    // For 64-bit types the maximum rounds up to 2^63 or 2^64 as a double. Comparing with >=
    // catches that value too, which the cast below could not represent.
    if (value >= double(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
    return static_cast<T>(value);
}

// Writes one element in the storage type of the array's class. The index must lie within the
// elements the array really holds, which for a declared array is fewer than its dimensions say.
void store(mxArray* array, std::size_t index, double value) {
    void* data = mxGetData(array);
    switch (mxGetClassID(array)) {
    case mxDOUBLE_CLASS: static_cast<double*>(data)[index] = value; break;
    case mxSINGLE_CLASS:
        // Out of float's range the conversion is undefined; the host would round to infinity.
        static_cast<float*>(data)[index] =
            std::fabs(value) > FLT_MAX && std::isfinite(value) ? std::copysign(HUGE_VALF, value) : float(value);
        break;
    case mxINT32_CLASS: static_cast<std::int32_t*>(data)[index] = clamped<std::int32_t>(value); break;
    case mxUINT32_CLASS: static_cast<std::uint32_t*>(data)[index] = clamped<std::uint32_t>(value); break;
    case mxINT64_CLASS: static_cast<std::int64_t*>(data)[index] = clamped<std::int64_t>(value); break;
    case mxUINT64_CLASS: static_cast<std::uint64_t*>(data)[index] = clamped<std::uint64_t>(value); break;
    case mxINT16_CLASS: static_cast<std::int16_t*>(data)[index] = clamped<std::int16_t>(value); break;
    case mxUINT16_CLASS: static_cast<std::uint16_t*>(data)[index] = clamped<std::uint16_t>(value); break;
    case mxINT8_CLASS: static_cast<std::int8_t*>(data)[index] = clamped<std::int8_t>(value); break;
    case mxUINT8_CLASS: static_cast<std::uint8_t*>(data)[index] = clamped<std::uint8_t>(value); break;
    // NaN compares unequal to 0 and is therefore stored as 1.
    case mxLOGICAL_CLASS: static_cast<std::uint8_t*>(data)[index] = value != 0; break;
    case mxCHAR_CLASS: static_cast<std::uint16_t*>(data)[index] = clamped<std::uint16_t>(value); break;
    default: break;  // cell, struct, function handle, unknown: empty handles
    }
}

// Builds one input from its class byte, shape byte and elements. Both layout bytes are read even
// when they keep the template, so encode has to write them for every input.
standin::Array decodeInput(Reader& in, const InputLayout& layout, const std::vector<int>& sizes) {
    Flavour flavour{layout.classId, false, false};
    const std::uint8_t classByte = in.byte();
    if (classByte >= templateBelow) {
        flavour = otherClasses[(classByte - templateBelow) % (sizeof otherClasses / sizeof otherClasses[0])];
    }
    std::size_t rows = dimension(layout.rows, sizes), cols = dimension(layout.cols, sizes);
    std::size_t pages = 1;
    bool declared = false;
    const std::uint8_t shapeByte = in.byte();
    if (shapeByte >= templateBelow) {
        constexpr std::size_t limit = std::size_t{1} << 31;
        switch ((shapeByte - templateBelow) % ReshapeCount) {
        case RowsUp: ++rows; break;
        // Subtracting the comparison leaves 0 at 0, where a plain decrement would wrap to the
        // largest size_t.
        case RowsDown: rows -= rows > 0; break;
        case ColsUp: ++cols; break;
        case ColsDown: cols -= cols > 0; break;
        case NoRows: rows = 0; break;
        case NoCols: cols = 0; break;
        case Transposed: std::swap(rows, cols); break;
        // Takes two further bytes from the stream, for 0 to 15 rows and columns. Paged, HugeRows
        // and HugeCols take one, so the elements start later for these shapes.
        case Explicit:
            rows = in.byte() % 16;
            cols = in.byte() % 16;
            break;
        case Paged: pages = 2 + in.byte() % 3; break;
        case HugeRows: rows = limit + in.byte() % 3; break;
        case HugeCols: cols = limit + in.byte() % 3; break;
        case HugeBoth: rows = cols = limit; break;
        case WrappingRows: rows += 2 * limit; break;  // the same count, if cut to 32 bits
        case WrappingCols: cols += 2 * limit; break;
        case MaxRowsEmpty: rows = limit - 1, cols = 0; break;
        case MaxColsEmpty: cols = limit - 1, rows = 0; break;
        }
        // Decided from the resulting counts, not from the case: MaxRowsEmpty has 2^31 - 1 rows,
        // stays below the limit and goes through make like an ordinary array.
        declared = rows >= limit || cols >= limit;
    }
    // The complex and sparse flags reach only make; declared and paged arrays take just the class
    // from the flavour.
    standin::Array array = declared    ? standin::declared(flavour.classId, rows, cols)
                           : pages > 1 ? standin::withDimensions(flavour.classId, {rows, cols, pages})
                                       : standin::make(flavour.classId, rows, cols, flavour.complex, flavour.sparse);
    // HugeBoth claims 2^62 elements, so a declared array gets at most 16 values. With a zero in
    // the other dimension the product is 0 and nothing is stored.
    const std::size_t held = declared ? std::min<std::size_t>(rows * cols, 16) : rows * cols * pages;
    // decodeValue runs even for classes where store writes nothing, such as cells, so changing an
    // input's class does not shift the bytes of the inputs after it.
    for (std::size_t i = 0; i < held; ++i) store(array.get(), i, decodeValue(in, sizes));
    return array;
}

// Accepts an error only if its identifier is the kernel name, a colon and a listed mnemonic, as in
// mixstep:badKey, and its message is not empty.
void checkError(const Kernel& kernel, const standin::HostError& error) {
    const std::string& id = error.id;
    bool documented = false;
    for (const std::string& mnemonic : kernel.mnemonics)
        documented = documented || id == kernel.name + (":" + mnemonic);
    if (!documented) failRun("error identifier '%s' is not one %s documents", id.c_str(), kernel.name);
    if (std::strlen(error.what()) == 0) failRun("error %s has no message", id.c_str());
}

// Runs only for a call that returned. A wrong input count or too many outputs should have raised
// an error, so returning at all is a failure there.
void checkOutputs(const Kernel& kernel, int nlhs, const std::vector<const mxArray*>& inputs,
                  const std::vector<standin::Array>& outputs) {
    // These two checks come first because kernel.outputs may index the inputs by position, and the
    // loop below indexes its shapes by slot.
    if (inputs.size() != kernel.inputs.size()) failRun("a call with %zu inputs returned", inputs.size());
    if (nlhs > kernel.maxOutputs) failRun("a call asking for %d outputs returned", nlhs);
    const std::vector<Shape> shapes = kernel.outputs(inputs);
    // A call with nlhs 0 still has one output slot, and that output must be set and have the right
    // shape.
    const std::size_t slots = std::size_t(nlhs > 0 ? nlhs : 1);
    if (outputs.size() != slots) failRun("%zu output slots for nlhs %d", outputs.size(), nlhs);
    for (std::size_t slot = 0; slot < slots; ++slot) {
        const mxArray* out = outputs[slot].get();
        if (!out) failRun("output %zu was not set", slot + 1);
        if (mxGetClassID(out) != mxDOUBLE_CLASS || mxIsComplex(out)) {
            failRun("output %zu is not real double", slot + 1);
        }
        if (standin::rows(out) != shapes[slot].rows || standin::cols(out) != shapes[slot].cols) {
            failRun("output %zu is %zu x %zu, the design gives %zu x %zu", slot + 1, standin::rows(out),
                    standin::cols(out), shapes[slot].rows, shapes[slot].cols);
        }
    }
}

// What one call gave: its error, or the bytes of every output.
struct Outcome {
    std::string errorId;
    std::string message;
    std::vector<std::vector<unsigned char>> outputs;
};

// One call on `threads` threads (small uneven chunks when grain is set),
// its uninitialised outputs filled with `fill`.
Outcome callWith(const Kernel& kernel, standin::Entry entry, int nlhs, const std::vector<const mxArray*>& inputs,
                 const char* threads, const char* grain, unsigned char fill) {
    // The settings must be in place before the call. The grain is removed when not given, since a
    // value from an earlier threaded call would otherwise still be set.
    setenv("MEXKERNELS_NUM_THREADS", threads, 1);
    if (grain) {
        setenv("MEXKERNELS_TEST_GRAIN", grain, 1);
    } else {
        unsetenv("MEXKERNELS_TEST_GRAIN");
    }
    standin::setUninitialisedByte(fill);
    std::vector<std::vector<unsigned char>> before;
    // Copies of the input bytes from before the call; they are compared afterwards whether the
    // call returned or raised an error.
    for (const mxArray* input : inputs) before.push_back(standin::heldBytes(input));
    Outcome outcome;
    std::vector<standin::Array> outputs;
    try {
        outputs = standin::call(entry, nlhs, inputs);
    } catch (const standin::HostError& error) {
        checkError(kernel, error);
        outcome.errorId = error.id;
        outcome.message = error.what();
    }
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        if (standin::heldBytes(inputs[i]) != before[i]) failRun("input %zu was changed", i + 1);
    }
    // An empty identifier can stand for success because checkError has already aborted on any
    // identifier without the kernel's name. After an error outputs is still empty, so the outcome
    // holds no output bytes.
    if (outcome.errorId.empty()) checkOutputs(kernel, nlhs, inputs, outputs);
    for (const standin::Array& output : outputs) outcome.outputs.push_back(standin::heldBytes(output.get()));
    return outcome;
}

}  // namespace

// The inner block matters: it destroys the arrays and both outcomes before live arrays are counted
// again, so what is left over counts as a leak.
std::string runOne(const Kernel& kernel, standin::Entry entry, const std::uint8_t* data, std::size_t size) {
    const std::size_t liveBefore = standin::liveArrays();
    std::string errorId;
    {
        Reader in(data, size);
        // 0 .. 6, or to one past the kernel's most outputs.
        const int nlhs = in.byte() % std::max(7, kernel.maxOutputs + 2);
        const std::uint8_t countByte = in.byte();
        const std::size_t nrhs = countByte >= countsFrom ? std::size_t(countByte - countsFrom) : kernel.inputs.size();
        std::vector<int> sizes;
        for (int max : kernel.sizeMax) sizes.push_back(in.byte() % (max + 1));

        // Inputs beyond the kernel's own start from a real 1 x 1 double, and their class and shape
        // bytes can still change that.
        const InputLayout extra{mxDOUBLE_CLASS, fixed(1), fixed(1)};
        // arrays must live as long as inputs, which holds plain pointers into it for both calls.
        std::vector<standin::Array> arrays;
        std::vector<const mxArray*> inputs;
        for (std::size_t i = 0; i < nrhs; ++i) {
            arrays.push_back(decodeInput(in, i < kernel.inputs.size() ? kernel.inputs[i] : extra, sizes));
            inputs.push_back(arrays.back().get());
        }

        // The serial call, then the same on threads, their number picked by
        // the input's length, in chunks of one, three, two, ... iterations:
        // the same error and message, or outputs the same to the byte, each
        // of whose elements was written whatever the host left in it.
        const Outcome serial = callWith(kernel, entry, nlhs, inputs, "1", nullptr, 0xA5);
        const char* threads[] = {"2", "3", "4", "7"};
        // Derived from the length, so the same input always runs on the same number of threads: 10
        // bytes give 10 % 4 = 2, which is "4".
        const char* count = threads[size % 4];
        // Reuses the same arrays, which is valid because the serial call has just been checked to
        // leave them unchanged. 0xA5 and 0x5A differ in every bit, so an output byte that keeps
        // its fill shows up as a difference.
        const Outcome threaded = callWith(kernel, entry, nlhs, inputs, count, "1", 0x5A);
        if (threaded.errorId != serial.errorId || threaded.message != serial.message) {
            failRun("on %s threads '%s' (%s), serially '%s' (%s)", count, threaded.errorId.c_str(),
                    threaded.message.c_str(), serial.errorId.c_str(), serial.message.c_str());
        }
        // Indexing the threaded outputs is in range: the identifiers are equal here, so either
        // both calls failed and have no outputs, or both passed checkOutputs with the same nlhs.
        for (std::size_t slot = 0; slot < serial.outputs.size(); ++slot) {
            if (threaded.outputs[slot] != serial.outputs[slot]) {
                failRun("output %zu on %s threads differs from the serial call's", slot + 1, count);
            }
        }
        errorId = serial.errorId;
    }
    if (standin::liveArrays() != liveBefore) failRun("%zu arrays leaked", standin::liveArrays() - liveBefore);
    return errorId;
}

std::vector<std::uint8_t> encode(const Kernel& kernel, const Seed& seed) {
    if (seed.sizes.size() != kernel.sizeMax.size() || seed.elements.size() != kernel.inputs.size()) {
        throw std::logic_error(std::string(seed.name) + ": wrong number of sizes or inputs");
    }
    // The zero is the input count byte; being below countsFrom, it selects the kernel's own count.
    std::vector<std::uint8_t> bytes = {std::uint8_t(seed.nlhs), 0};
    for (std::size_t j = 0; j < seed.sizes.size(); ++j) {
        // Sizes from 0 to the maximum pass unchanged through the decoder's modulo. The check also
        // has to precede dimension(), which casts them to an unsigned type.
        if (seed.sizes[j] < 0 || seed.sizes[j] > kernel.sizeMax[j]) {
            throw std::logic_error(std::string(seed.name) + ": size out of range");
        }
        bytes.push_back(std::uint8_t(seed.sizes[j]));
    }
    for (std::size_t i = 0; i < kernel.inputs.size(); ++i) {
        const InputLayout& layout = kernel.inputs[i];
        const std::vector<double>& elements = seed.elements[i];
        if (elements.size() != dimension(layout.rows, seed.sizes) * dimension(layout.cols, seed.sizes)) {
            throw std::logic_error(std::string(seed.name) + ": wrong element count for input " + std::to_string(i + 1));
        }
        bytes.push_back(0);  // template class
        bytes.push_back(0);  // template shape
        for (double value : elements) {
            // Searches for the value's exact bits, so 0.0 and -0.0 get their separate codes, 8 and
            // 36. NaN is matched as a kind, so its sign and payload are not kept. 7.0 becomes the
            // single byte 6.
            std::size_t code = 0;
            while (code < paletteSize &&
                   !(std::isnan(value) ? std::isnan(palette[code])
                                       : std::memcmp(&value, &palette[code], sizeof value) == 0)) {
                ++code;
            }
            if (code < paletteSize) {
                bytes.push_back(std::uint8_t(code));
            } else {
                // A value outside the palette, such as 0.2, takes nine bytes: this code and its
                // eight raw ones.
                bytes.push_back(rawDoubleCode);
                unsigned char raw[sizeof value];
                std::memcpy(raw, &value, sizeof value);
                bytes.insert(bytes.end(), raw, raw + sizeof raw);
            }
        }
    }
    return bytes;
}

}  // namespace fuzz

// The identifier is dropped because a documented host error is an acceptable result; failures have
// already aborted inside runOne.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::runOne(fuzz::kernel(), &mexFunction, data, size);
    return 0;
}
