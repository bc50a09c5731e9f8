/*
 * Keeps a sum as one long fixed-point integer in signed 64-bit limbs of 32 bits' weight, so adding
 * a term is integer arithmetic without rounding. Terms go into three neighbouring limbs and the
 * excess is left there until carry moves it upwards. Merging, writing a state and rounding all
 * start from carried limbs. NaNs, infinities and zeros are kept only as counts, which rounded
 * consults beside the limbs.
 */
#include "frame/exact_sum.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace frame {

namespace {

constexpr std::int64_t limbBase = std::int64_t{1} << 32;
constexpr std::uint64_t low32 = 0xffffffffu;
// Each addition moves a limb by less than 2^33: 2^29 of them stay below 2^63.
constexpr std::int64_t carryEvery = std::int64_t{1} << 29;
// Integers up to this size convert between double and 64-bit integer without loss.
constexpr double stateBound = 9007199254740992.0;  // 2^53
// The order is part of the state's layout: nans is row 1 and terms row 5, with the limbs from row
// 6.
enum Count { nans, positiveInfs, negativeInfs, negativeZeros, terms };

int bitLength(std::uint64_t v) {
    int n = 0;
    for (; v; v >>= 1) ++n;
    return n;
}

}  // namespace

// For 1.0 the mantissa is 2^52 and position 1022, so limb is 31 and shift 30. The high half, 2^20,
// shifts to 2^50 and puts 2^18 into limb 33, which weighs 2^-18: together 1.
void ExactSum::add(double term) {
    std::uint64_t bits;
    std::memcpy(&bits, &term, sizeof bits);
    const bool negative = bits >> 63;
    const int biased = static_cast<int>((bits >> 52) & 0x7ff);
    std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
    ++counts_[terms];
    if (biased == 0x7ff) {
        ++counts_[mantissa ? nans : negative ? negativeInfs : positiveInfs];
        return;
    }
    if (biased == 0 && mantissa == 0) {
        counts_[negativeZeros] += negative;
        return;
    }
    // The term is mantissa * 2^(position - 1074).
    int position = 0;
    // A subnormal has no implicit bit and shares position 0 with the smallest normal exponent.
    if (biased != 0) {
        mantissa |= std::uint64_t{1} << 52;
        position = biased - 1;
    }
    // The largest finite exponent gives position 2045, limb 63, so limb + 2 is 65 and stays inside
    // the array.
    const int limb = position >> 5, shift = position & 31;
    const std::uint64_t a = (mantissa & low32) << shift, b = (mantissa >> 32) << shift;
    const std::int64_t sign = negative ? -1 : 1;
    limbs_[limb] += sign * static_cast<std::int64_t>(a & low32);
    limbs_[limb + 1] += sign * static_cast<std::int64_t>((a >> 32) + (b & low32));
    limbs_[limb + 2] += sign * static_cast<std::int64_t>(b >> 32);
    if (++pending_ == carryEvery) carry();
}

// Every limb but the top one into [0, 2^32); the top one keeps the sign.
void ExactSum::carry() {
    for (int i = 0; i + 1 < limbCount; ++i) {
        // Masking gives a low part that is not negative even for a negative limb, and the rest
        // divides exactly. A limb of -1 becomes 2^32 - 1 and carries -1 upwards.
        const std::int64_t low = limbs_[i] & static_cast<std::int64_t>(low32);
        limbs_[i + 1] += (limbs_[i] - low) / limbBase;
        limbs_[i] = low;
    }
    pending_ = 0;
}

// Both sides are carried first, since two limbs that each hold many pending additions could
// overflow when added. This rewrites other's limbs but not its value.
void ExactSum::add(ExactSum& other) {
    other.carry();
    carry();
    for (int k = 0; k < countCount; ++k) counts_[k] += other.counts_[k];
    for (int i = 0; i < limbCount; ++i) limbs_[i] += other.limbs_[i];
    carry();
}

void ExactSum::addState(const double* state) {
    for (int k = 0; k < countCount; ++k) counts_[k] += static_cast<std::uint64_t>(state[k]);
    carry();
    for (int i = 0; i < limbCount; ++i) limbs_[i] += static_cast<std::int64_t>(state[countCount + i]);
    // A state's limbs may reach 2^53, more than the headroom counted by carryEvery allows for, so
    // they are brought down before further terms arrive.
    carry();
}

void ExactSum::writeState(double* state) {
    // Carried limbs are unique for a given sum, so the same terms in another order or split write
    // the same limbs.
    carry();
    for (int k = 0; k < countCount; ++k) state[k] = static_cast<double>(counts_[k]);
    for (int i = 0; i < limbCount; ++i) state[countCount + i] = static_cast<double>(limbs_[i]);
}

double ExactSum::rounded() {
    if (counts_[nans] || (counts_[positiveInfs] && counts_[negativeInfs])) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    if (counts_[positiveInfs]) return HUGE_VAL;
    if (counts_[negativeInfs]) return -HUGE_VAL;
    carry();
    // The lower limbs are not negative after carry, so the top one alone decides the sign.
    const bool negative = limbs_[limbCount - 1] < 0;
    // The magnitude, its limbs in [0, 2^32) (the headroom keeps the top one there).
    std::int64_t magnitude[limbCount];
    // Negating leaves the lower limbs at or below zero, so the loop after it carries once more.
    for (int i = 0; i < limbCount; ++i) magnitude[i] = negative ? -limbs_[i] : limbs_[i];
    for (int i = 0; i + 1 < limbCount; ++i) {
        const std::int64_t low = magnitude[i] & static_cast<std::int64_t>(low32);
        magnitude[i + 1] += (magnitude[i] - low) / limbBase;
        magnitude[i] = low;
    }
    // Merged states may pass the headroom: far beyond the largest double.
    if (magnitude[limbCount - 1] >= limbBase) return negative ? -HUGE_VAL : HUGE_VAL;
    int top = limbCount - 1;
    while (top >= 0 && magnitude[top] == 0) --top;
    // A sum that cancels, such as 1 + -1, gives +0, as does one without terms.
    if (top < 0) return counts_[terms] && counts_[negativeZeros] == counts_[terms] ? -0.0 : 0.0;
    auto bit = [&](int at) { return static_cast<std::uint64_t>(magnitude[at >> 5] >> (at & 31)) & 1; };
    const int length = 32 * top + bitLength(static_cast<std::uint64_t>(magnitude[top]));
    // The top 53 bits and the rounding bit below them; below 54 bits the sum is a double.
    const int dropped = length > 53 ? length - 53 : 0;
    std::uint64_t significand = 0;
    for (int at = length - 1; at >= dropped; --at) significand = significand << 1 | bit(at);
    // 2^53 + 1 is a tie with an even significand and stays at 2^53; 2^53 + 3 is a tie with an odd
    // one and goes up to 2^53 + 4. Any set bit below the rounding bit breaks the tie upwards.
    if (dropped > 0 && bit(dropped - 1)) {
        bool sticky = false;
        for (int i = 0; i < (dropped - 1) >> 5 && !sticky; ++i) sticky = magnitude[i] != 0;
        for (int at = (dropped - 1) & ~31; at < dropped - 1 && !sticky; ++at) sticky = bit(at);
        // The increment may reach 2^53, which a double still holds exactly.
        if (sticky || (significand & 1)) ++significand;
    }
    // Exact but for overflow, which gives Inf as rounding would.
    const double value = std::ldexp(static_cast<double>(significand), dropped - 1074);
    return negative ? -value : value;
}

Fault stateFault(const double* state, const char* name, std::int64_t column) {
    for (int k = 0; k < ExactSum::stateSize; ++k) {
        const double v = state[k];
        const double floor = k < ExactSum::countCount ? 0.0 : -stateBound;
        // Written as a negated conjunction so that NaN, for which each comparison is false, is
        // refused too. The bounds also keep addState's conversions to integers in range.
        if (!(v >= floor && v <= stateBound && v == std::trunc(v))) {
            return makeFault("badState", "{%s}, row %d, column %lld: %s is not an element of an exactsum state", name,
                             k + 1, static_cast<long long>(column), number(v).text);
        }
    }
    return {};
}

}  // namespace frame
