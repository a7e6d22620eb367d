#include "core/util/decimal.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <ostream>

namespace quelt_core::util {

namespace {

using decimal_detail::kMantissaEnd;
using decimal_detail::kPow10;
constexpr UInt128 kMantissaMax = kMantissaEnd - 1;
constexpr int kScaleLimit = static_cast<int>(Decimal::kMaxScale);
constexpr int kMaxDigits = 29;  // 2^96 has 29 decimal digits

constexpr std::array<std::uint64_t, 20> kPow10U64 = [] {
    std::array<std::uint64_t, 20> table{};
    std::uint64_t value = 1;
    for (auto& entry : table) {
        entry = value;
        value *= 10;
    }
    return table;
}();

// Where the dropped digits lie against half a unit of the last kept place.
enum class Dropped : std::uint8_t { Zero, BelowHalf, Half, AboveHalf };

Dropped classify_digits(unsigned first_dropped, bool rest_nonzero) {
    if (first_dropped == 0 && !rest_nonzero) return Dropped::Zero;
    if (first_dropped < 5) return Dropped::BelowHalf;
    if (first_dropped == 5 && !rest_nonzero) return Dropped::Half;
    return Dropped::AboveHalf;
}

Dropped classify_remainder(UInt128 remainder, UInt128 divisor) {
    if (remainder == 0) return Dropped::Zero;
    // remainder < divisor < 2^97, so doubling stays within 128 bits.
    const UInt128 twice = remainder * 2;
    if (twice < divisor) return Dropped::BelowHalf;
    return twice == divisor ? Dropped::Half : Dropped::AboveHalf;
}

bool rounds_away(RoundingStrategy strategy, Dropped dropped, bool kept_odd, bool negative) {
    if (dropped == Dropped::Zero) return false;
    switch (strategy) {
        case RoundingStrategy::HalfEven:
            return dropped == Dropped::AboveHalf || (dropped == Dropped::Half && kept_odd);
        case RoundingStrategy::HalfAwayFromZero:
            return dropped != Dropped::BelowHalf;
        case RoundingStrategy::TowardZero:
            return false;
        case RoundingStrategy::AwayFromZero:
            return true;
        case RoundingStrategy::Floor:
            return negative;
        case RoundingStrategy::Ceiling:
            return !negative;
    }
    return false;
}

// A rounded-up mantissa that reached 2^96 (it was 2^96 - 1 plus a dropped
// part) loses one more place; that place's dropped part is then above half in
// every strategy that rounded up, so the result is 2^96 / 10 rounded up.
bool settle_carry(UInt128& mantissa, int& scale) {
    if (mantissa < kMantissaEnd) return true;
    if (scale == 0) return false;
    mantissa = kMantissaEnd / 10 + 1;
    --scale;
    return true;
}

// m / 10^places rounded with the strategy; places is 1 to 38.
UInt128 divide_pow10_rounded(UInt128 m, std::uint32_t places, RoundingStrategy strategy, bool negative) {
    const UInt128 divisor = kPow10[places];
    UInt128 quotient = m / divisor;
    const UInt128 remainder = m - quotient * divisor;
    if (rounds_away(strategy, classify_remainder(remainder, divisor), (quotient & 1) != 0, negative)) ++quotient;
    return quotient;
}

int digit_count(UInt128 m) {
    int digits = 1;
    while (digits < 39 && m >= kPow10[static_cast<std::size_t>(digits)]) ++digits;
    return digits;
}

// Unsigned 256-bit integer, little-endian limbs: room for a 96 × 96-bit
// product and for a 96-bit mantissa raised by 10^28 before a sum.
struct Wide {
    std::array<std::uint64_t, 4> limb{};

    static Wide of(UInt128 v) {
        Wide w;
        w.limb[0] = static_cast<std::uint64_t>(v);
        w.limb[1] = static_cast<std::uint64_t>(v >> 64);
        return w;
    }

    static Wide product(UInt128 a, UInt128 b) {
        const std::uint64_t a0 = static_cast<std::uint64_t>(a), a1 = static_cast<std::uint64_t>(a >> 64);
        const std::uint64_t b0 = static_cast<std::uint64_t>(b), b1 = static_cast<std::uint64_t>(b >> 64);
        Wide w = of(static_cast<UInt128>(a0) * b0);
        w.add_at(1, static_cast<UInt128>(a0) * b1);
        w.add_at(1, static_cast<UInt128>(a1) * b0);
        w.add_at(2, static_cast<UInt128>(a1) * b1);
        return w;
    }

    void add_at(std::size_t index, UInt128 v) {
        UInt128 carry = v;
        for (std::size_t i = index; i < limb.size() && carry != 0; ++i) {
            const UInt128 sum = static_cast<UInt128>(limb[i]) + static_cast<std::uint64_t>(carry);
            limb[i] = static_cast<std::uint64_t>(sum);
            carry = (carry >> 64) + (sum >> 64);
        }
    }

    void add(const Wide& other) {
        UInt128 carry = 0;
        for (std::size_t i = 0; i < limb.size(); ++i) {
            const UInt128 sum = static_cast<UInt128>(limb[i]) + other.limb[i] + carry;
            limb[i] = static_cast<std::uint64_t>(sum);
            carry = sum >> 64;
        }
    }

    // Requires *this >= other.
    void subtract(const Wide& other) {
        std::uint64_t borrow = 0;
        for (std::size_t i = 0; i < limb.size(); ++i) {
            const std::uint64_t a = limb[i], b = other.limb[i];
            const std::uint64_t diff = a - b - borrow;
            borrow = (a < b || (a == b && borrow != 0)) ? 1 : 0;
            limb[i] = diff;
        }
    }

    int compare(const Wide& other) const {
        for (std::size_t i = limb.size(); i-- > 0;) {
            if (limb[i] != other.limb[i]) return limb[i] < other.limb[i] ? -1 : 1;
        }
        return 0;
    }

    void multiply(std::uint64_t factor) {
        UInt128 carry = 0;
        for (auto& l : limb) {
            const UInt128 p = static_cast<UInt128>(l) * factor + carry;
            l = static_cast<std::uint64_t>(p);
            carry = p >> 64;
        }
    }

    void multiply_pow10(int places) {
        while (places > 0) {
            const int step = std::min(places, 19);
            multiply(kPow10U64[static_cast<std::size_t>(step)]);
            places -= step;
        }
    }

    // Divides in place and returns the remainder.
    std::uint64_t divide(std::uint64_t divisor) {
        UInt128 remainder = 0;
        for (std::size_t i = limb.size(); i-- > 0;) {
            const UInt128 current = (remainder << 64) | limb[i];
            limb[i] = static_cast<std::uint64_t>(current / divisor);
            remainder = current % divisor;
        }
        return static_cast<std::uint64_t>(remainder);
    }

    bool fits_mantissa() const { return limb[3] == 0 && limb[2] == 0 && (limb[1] >> 32) == 0; }
    UInt128 low() const { return (static_cast<UInt128>(limb[1]) << 64) | limb[0]; }
};

Decimal make(UInt128 mantissa, int scale, bool negative) {
    // Every caller has brought mantissa below 2^96 and scale into 0..28.
    const Int128 signed_mantissa =
        (negative && mantissa != 0) ? -static_cast<Int128>(mantissa) : static_cast<Int128>(mantissa);
    return *Decimal::from_scaled(signed_mantissa, static_cast<std::uint32_t>(scale));
}

// Brings an exact wide result down to at most 28 places and 96 bits, rounding
// the dropped places half to even; none when the integer part does not fit.
std::optional<Decimal> settle(Wide w, int scale, bool negative) {
    unsigned first_dropped = 0;
    bool rest_nonzero = false;
    bool dropped_any = false;
    auto drop = [&](int places) {
        const std::uint64_t remainder = w.divide(kPow10U64[static_cast<std::size_t>(places)]);
        const std::uint64_t unit = kPow10U64[static_cast<std::size_t>(places - 1)];
        rest_nonzero = rest_nonzero || first_dropped != 0 || remainder % unit != 0;
        first_dropped = static_cast<unsigned>(remainder / unit);
        dropped_any = true;
        scale -= places;
    };
    while (scale > kScaleLimit) drop(std::min(scale - kScaleLimit, 19));
    while (!w.fits_mantissa()) {
        if (scale == 0) return std::nullopt;
        drop(1);
    }
    UInt128 mantissa = w.low();
    if (dropped_any &&
        rounds_away(RoundingStrategy::HalfEven, classify_digits(first_dropped, rest_nonzero), (mantissa & 1) != 0,
                    negative)) {
        ++mantissa;
        if (!settle_carry(mantissa, scale)) return std::nullopt;
    }
    return make(mantissa, scale, negative);
}

// The parts of a text that looked like a number.
struct Scanned {
    bool negative = false;
    std::string_view integer_digits;
    std::string_view fraction_digits;
    long long exponent = 0;
};

constexpr long long kExponentClamp = 1'000'000;  // far beyond any scale, short of overflow

bool is_digit(char c) { return static_cast<unsigned>(c - '0') < 10; }

std::expected<Scanned, DecimalError> scan(std::string_view text, bool allow_exponent) {
    using Kind = DecimalError::Kind;
    if (text.empty()) return std::unexpected(DecimalError{Kind::Empty});
    Scanned s;
    std::size_t i = 0;
    const std::size_t n = text.size();
    if (text[0] == '+' || text[0] == '-') {
        s.negative = text[0] == '-';
        ++i;
    }
    const std::size_t integer_begin = i;
    while (i < n && is_digit(text[i])) ++i;
    s.integer_digits = text.substr(integer_begin, i - integer_begin);
    if (i < n && text[i] == '.') {
        const std::size_t fraction_begin = ++i;
        while (i < n && is_digit(text[i])) ++i;
        s.fraction_digits = text.substr(fraction_begin, i - fraction_begin);
    }
    const bool has_digits = !s.integer_digits.empty() || !s.fraction_digits.empty();
    if (i == n) {
        if (!has_digits) return std::unexpected(DecimalError{Kind::NoDigits});
        return s;
    }
    if (text[i] == '.') return std::unexpected(DecimalError{Kind::MultiplePoints});
    if (!allow_exponent || (text[i] != 'e' && text[i] != 'E')) {
        return std::unexpected(DecimalError{Kind::InvalidCharacter});
    }
    if (!has_digits) return std::unexpected(DecimalError{Kind::NoDigits});
    ++i;
    bool exponent_negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        exponent_negative = text[i] == '-';
        ++i;
    }
    const std::size_t exponent_begin = i;
    long long exponent = 0;
    while (i < n && is_digit(text[i])) {
        exponent = std::min(exponent * 10 + (text[i] - '0'), kExponentClamp);
        ++i;
    }
    if (i == exponent_begin || i != n) return std::unexpected(DecimalError{Kind::InvalidExponent});
    s.exponent = exponent_negative ? -exponent : exponent;
    return s;
}

// value = digits × 10^-(fraction length - exponent), digits being the integer
// digits followed by the fraction digits.
std::expected<Decimal, DecimalError> build(const Scanned& s) {
    const std::string_view a = s.integer_digits;
    const std::string_view b = s.fraction_digits;
    const long long count = static_cast<long long>(a.size() + b.size());
    auto digit = [&](long long index) -> unsigned {
        const auto i = static_cast<std::size_t>(index);
        return static_cast<unsigned>((i < a.size() ? a[i] : b[i - a.size()]) - '0');
    };
    auto accumulate = [&](long long begin, long long end) {
        UInt128 m = 0;
        for (long long i = begin; i < end; ++i) m = m * 10 + digit(i);
        return m;
    };
    const auto out_of_range = std::unexpected(DecimalError{DecimalError::Kind::OutOfRange});

    long long first_significant = 0;
    while (first_significant < count && digit(first_significant) == 0) ++first_significant;
    const long long raw_scale = static_cast<long long>(b.size()) - s.exponent;

    if (first_significant == count) {
        return make(0, static_cast<int>(std::clamp<long long>(raw_scale, 0, kScaleLimit)), false);
    }

    if (raw_scale <= 0) {
        // A whole number: all digits kept, then zeros appended.
        if (count - first_significant > kMaxDigits || -raw_scale > kScaleLimit) return out_of_range;
        const UInt128 m = accumulate(first_significant, count);
        const auto places = static_cast<std::size_t>(-raw_scale);
        if (m > kMantissaMax / kPow10[places]) return out_of_range;
        return make(m * kPow10[places], 0, s.negative);
    }

    long long scale = std::min<long long>(raw_scale, kScaleLimit);
    long long keep_end = count - (raw_scale - scale);  // digits from here on are dropped
    if (keep_end - first_significant > kMaxDigits) {
        const long long extra = keep_end - first_significant - kMaxDigits;
        keep_end -= extra;
        scale -= extra;
        if (scale < 0) return out_of_range;
    }
    UInt128 m = keep_end > first_significant ? accumulate(first_significant, keep_end) : 0;
    if (m >= kMantissaEnd) {
        m /= 10;
        --keep_end;
        if (--scale < 0) return out_of_range;
    }
    if (keep_end < count) {
        // A dropped position before the first digit is an implied leading zero.
        const unsigned first_dropped = keep_end >= 0 ? digit(keep_end) : 0;
        bool rest_nonzero = false;
        for (long long i = std::max(keep_end + 1, first_significant); i < count && !rest_nonzero; ++i) {
            rest_nonzero = digit(i) != 0;
        }
        if (keep_end < 0) rest_nonzero = true;  // the significant digits all lie below it
        if (rounds_away(RoundingStrategy::HalfEven, classify_digits(first_dropped, rest_nonzero), (m & 1) != 0,
                        s.negative)) {
            ++m;
            int settled_scale = static_cast<int>(scale);
            if (!settle_carry(m, settled_scale)) return out_of_range;
            scale = settled_scale;
        }
    }
    return make(m, static_cast<int>(scale), s.negative);
}

std::expected<Decimal, DecimalError> parse_text(std::string_view text, bool allow_exponent) {
    // Prices and sizes on the wire are plain texts of up to 28 digits: read
    // them in one pass (64-bit steps while they last), and leave everything
    // else, errors included, to the full reader.
    std::size_t i = 0;
    const std::size_t n = text.size();
    bool negative = false;
    if (n != 0 && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        i = 1;
    }
    std::uint64_t m = 0;
    int digits = 0;
    int fraction = -1;
    for (; i < n; ++i) {
        const char c = text[i];
        const auto d = static_cast<unsigned>(c - '0');
        if (d < 10) {
            if (digits == 19) break;
            ++digits;
            m = m * 10 + d;
            if (fraction >= 0) ++fraction;
        } else if (c == '.' && fraction < 0) {
            fraction = 0;
        } else {
            break;
        }
    }
    if (i == n) {
        if (digits > 0) return make(m, std::max(fraction, 0), negative);
    } else if (digits == 19) {
        // 28 digits stay below 10^28 < 2^96 and need no rounding.
        UInt128 wide = m;
        for (; i < n; ++i) {
            const char c = text[i];
            const auto d = static_cast<unsigned>(c - '0');
            if (d < 10) {
                if (digits == 28) break;
                ++digits;
                wide = wide * 10 + d;
                if (fraction >= 0) ++fraction;
            } else if (c == '.' && fraction < 0) {
                fraction = 0;
            } else {
                break;
            }
        }
        if (i == n) return make(wide, std::max(fraction, 0), negative);
    }

    const auto scanned = scan(text, allow_exponent);
    if (!scanned) return std::unexpected(scanned.error());
    return build(*scanned);
}

}  // namespace

std::string DecimalError::to_string() const {
    switch (kind) {
        case Kind::Empty: return "Invalid decimal: empty";
        case Kind::NoDigits: return "Invalid decimal: no digits";
        case Kind::InvalidCharacter: return "Invalid decimal: unexpected character";
        case Kind::MultiplePoints: return "Invalid decimal: more than one decimal point";
        case Kind::OutOfRange: return "Invalid decimal: out of range";
        case Kind::InvalidExponent: return "Invalid decimal: malformed exponent";
    }
    return "Invalid decimal";
}

std::string DecimalError::debug_string() const {
    switch (kind) {
        case Kind::Empty: return "DecimalError(Empty)";
        case Kind::NoDigits: return "DecimalError(NoDigits)";
        case Kind::InvalidCharacter: return "DecimalError(InvalidCharacter)";
        case Kind::MultiplePoints: return "DecimalError(MultiplePoints)";
        case Kind::OutOfRange: return "DecimalError(OutOfRange)";
        case Kind::InvalidExponent: return "DecimalError(InvalidExponent)";
    }
    return "DecimalError";
}

std::expected<Decimal, DecimalError> Decimal::parse(std::string_view text) noexcept {
    return parse_text(text, false);
}

std::expected<Decimal, DecimalError> Decimal::parse_plain_or_scientific(std::string_view text) noexcept {
    return parse_text(text, true);
}

std::optional<Decimal> Decimal::from_words(std::uint32_t lo, std::uint32_t mid, std::uint32_t hi,
                                           std::uint32_t flags) noexcept {
    constexpr std::uint32_t kKnownBits = kSignBit | (0xFFu << kScaleShift);
    if ((flags & ~kKnownBits) != 0 || ((flags >> kScaleShift) & 0xFFu) > kMaxScale) return std::nullopt;
    const std::uint64_t low = (static_cast<std::uint64_t>(mid) << 32) | lo;
    if (low == 0 && hi == 0) flags &= ~kSignBit;
    return from_raw(low, hi, flags);
}

std::optional<Decimal> Decimal::from_f64(double value) noexcept {
    if (!std::isfinite(value)) return std::nullopt;
    char buffer[32];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (ec != std::errc{}) return std::nullopt;
    const auto parsed = parse_text(std::string_view(buffer, static_cast<std::size_t>(end - buffer)), true);
    if (!parsed) return std::nullopt;
    return *parsed;
}

namespace {

constexpr std::array<char, 200> kDigitPairs = [] {
    std::array<char, 200> table{};
    for (std::size_t i = 0; i < 100; ++i) {
        table[2 * i] = static_cast<char>('0' + i / 10);
        table[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return table;
}();

// Writes the digits of v ending just before `end`, at least `min_digits` of
// them (zero-padded); returns where they start.
char* write_digits_backward(std::uint64_t v, char* end, int min_digits) {
    char* p = end;
    while (v >= 100) {
        const auto pair = static_cast<std::size_t>(v % 100) * 2;
        v /= 100;
        *--p = kDigitPairs[pair + 1];
        *--p = kDigitPairs[pair];
    }
    if (v >= 10) {
        const auto pair = static_cast<std::size_t>(v) * 2;
        *--p = kDigitPairs[pair + 1];
        *--p = kDigitPairs[pair];
    } else {
        *--p = static_cast<char>('0' + v);
    }
    while (end - p < min_digits) *--p = '0';
    return p;
}

}  // namespace

char* Decimal::to_chars(char* out) const noexcept {
    char digits[40];
    char* const digits_end = digits + sizeof digits;
    const UInt128 m = unsigned_mantissa();
    // The point needs at least scale + 1 digits to stand between ("0.05").
    const int places = static_cast<int>(scale());
    char* first;
    if (m <= std::numeric_limits<std::uint64_t>::max()) {
        first = write_digits_backward(static_cast<std::uint64_t>(m), digits_end, places + 1);
    } else {
        const UInt128 split = kPow10[19];
        char* upper_end = write_digits_backward(static_cast<std::uint64_t>(m % split), digits_end, 19);
        first = write_digits_backward(static_cast<std::uint64_t>(m / split), upper_end, places + 1 - 19);
    }
    if (is_sign_negative()) *out++ = '-';
    if (places == 0) return std::copy(first, digits_end, out);
    out = std::copy(first, digits_end - places, out);
    *out++ = '.';
    return std::copy(digits_end - places, digits_end, out);
}

std::string Decimal::to_string() const {
    char buffer[kMaxTextSize];
    return std::string(buffer, to_chars(buffer));
}

double Decimal::to_f64() const noexcept {
    // The nearest double to the value, read from its own text: splitting it
    // into integer and fraction and dividing rounds twice and can land two
    // units in the last place away.
    char buffer[kMaxTextSize];
    const char* end = to_chars(buffer);
    double value = 0;
    std::from_chars(buffer, end, value);  // "-?digits(.digits)?" always reads
    return value;
}

std::optional<std::int64_t> Decimal::to_i64() const noexcept {
    const UInt128 integer = unsigned_mantissa() / kPow10[scale()];
    constexpr auto kMax = static_cast<UInt128>(std::numeric_limits<std::int64_t>::max());
    if (is_sign_negative()) {
        if (integer > kMax + 1) return std::nullopt;
        return static_cast<std::int64_t>(UInt128{0} - integer);
    }
    if (integer > kMax) return std::nullopt;
    return static_cast<std::int64_t>(integer);
}

std::optional<std::uint64_t> Decimal::to_u64() const noexcept {
    const UInt128 integer = unsigned_mantissa() / kPow10[scale()];
    if (integer == 0) return 0;
    if (is_sign_negative() || integer > std::numeric_limits<std::uint64_t>::max()) return std::nullopt;
    return static_cast<std::uint64_t>(integer);
}

Decimal Decimal::normalize() const noexcept {
    UInt128 m = unsigned_mantissa();
    if (m == 0) return Decimal{};
    int places = static_cast<int>(scale());
    if (m <= std::numeric_limits<std::uint64_t>::max()) {
        auto small = static_cast<std::uint64_t>(m);
        while (places > 0 && small % 10 == 0) {
            small /= 10;
            --places;
        }
        m = small;
    } else {
        while (places > 0 && m % 10 == 0) {
            m /= 10;
            --places;
        }
    }
    return make(m, places, is_sign_negative());
}

Decimal Decimal::round_dp(std::uint32_t decimals, RoundingStrategy strategy) const noexcept {
    const std::uint32_t places = scale();
    if (decimals >= places) return *this;
    const bool negative = is_sign_negative();
    const UInt128 m = divide_pow10_rounded(unsigned_mantissa(), places - decimals, strategy, negative);
    return make(m, static_cast<int>(decimals), negative);
}

Decimal Decimal::rescale(std::uint32_t target, RoundingStrategy strategy) const noexcept {
    target = std::min(target, kMaxScale);
    const std::uint32_t places = scale();
    if (target <= places) return round_dp(target, strategy);
    const UInt128 m = unsigned_mantissa();
    std::uint32_t raise = target - places;
    while (raise > 0 && m > kMantissaMax / kPow10[raise]) --raise;
    return make(m * kPow10[raise], static_cast<int>(places + raise), is_sign_negative());
}

std::optional<Decimal> Decimal::round_sf(std::uint32_t digits, RoundingStrategy strategy) const noexcept {
    if (digits == 0) return std::nullopt;
    const UInt128 m = unsigned_mantissa();
    const int count = digit_count(m);
    if (m == 0 || count <= static_cast<int>(digits)) return *this;
    const auto drop = static_cast<std::uint32_t>(count) - digits;
    const std::uint32_t places = scale();
    const bool negative = is_sign_negative();
    const UInt128 kept = divide_pow10_rounded(m, drop, strategy, negative);
    if (drop <= places) return make(kept, static_cast<int>(places - drop), negative);
    const std::uint32_t zeros = drop - places;
    if (kept > kMantissaMax / kPow10[zeros]) return std::nullopt;
    return make(kept * kPow10[zeros], 0, negative);
}

namespace {

// a + b when `negate_b` is false, a - b when it is true.
std::optional<Decimal> add_signed(const Decimal& a, const Decimal& b, bool negate_b) {
    const bool a_negative = a.is_sign_negative();
    const bool b_negative = b.is_sign_negative() != negate_b;
    const int sa = static_cast<int>(a.scale());
    const int sb = static_cast<int>(b.scale());
    const int places = std::max(sa, sb);
    UInt128 ma = a.unsigned_mantissa();
    UInt128 mb = b.unsigned_mantissa();
    const int raise = std::abs(sa - sb);
    if (raise <= 9) {
        // 96 bits times 10^9 stays below 2^126, so the sum fits 128 bits.
        if (sa < sb) ma *= kPow10[static_cast<std::size_t>(raise)];
        else mb *= kPow10[static_cast<std::size_t>(raise)];
        UInt128 sum;
        bool negative;
        if (a_negative == b_negative) {
            sum = ma + mb;
            negative = a_negative;
        } else if (ma >= mb) {
            sum = ma - mb;
            negative = a_negative;
        } else {
            sum = mb - ma;
            negative = b_negative;
        }
        if (sum < kMantissaEnd) return make(sum, places, negative);
        return settle(Wide::of(sum), places, negative);
    }
    Wide wa = Wide::of(ma);
    Wide wb = Wide::of(mb);
    if (sa < sb) wa.multiply_pow10(raise);
    else wb.multiply_pow10(raise);
    if (a_negative == b_negative) {
        wa.add(wb);
        return settle(wa, places, a_negative);
    }
    if (wa.compare(wb) >= 0) {
        wa.subtract(wb);
        return settle(wa, places, a_negative);
    }
    wb.subtract(wa);
    return settle(wb, places, b_negative);
}

}  // namespace

std::optional<Decimal> Decimal::checked_add(const Decimal& other) const noexcept {
    return add_signed(*this, other, false);
}

std::optional<Decimal> Decimal::checked_sub(const Decimal& other) const noexcept {
    return add_signed(*this, other, true);
}

std::optional<Decimal> Decimal::checked_mul(const Decimal& other) const noexcept {
    const bool negative = is_sign_negative() != other.is_sign_negative();
    const int places = static_cast<int>(scale() + other.scale());
    const UInt128 ma = unsigned_mantissa();
    const UInt128 mb = other.unsigned_mantissa();
    constexpr UInt128 kU64End = UInt128{1} << 64;
    if (ma < kU64End && mb < kU64End) {
        const UInt128 product = ma * mb;
        if (product < kMantissaEnd && places <= kScaleLimit) return make(product, places, negative);
        return settle(Wide::of(product), places, negative);
    }
    return settle(Wide::product(ma, mb), places, negative);
}

std::optional<Decimal> Decimal::checked_div(const Decimal& other) const noexcept {
    const UInt128 divisor = other.unsigned_mantissa();
    if (divisor == 0) return std::nullopt;
    const bool negative = is_sign_negative() != other.is_sign_negative();
    const int sa = static_cast<int>(scale());
    const int sb = static_cast<int>(other.scale());
    int places = std::max(0, sa - sb);
    const UInt128 dividend = unsigned_mantissa();
    if (dividend == 0) return make(0, places, false);

    // Long division, one decimal place at a time: the quotient stays below
    // 2^96 and the remainder below the divisor, so nothing leaves 128 bits.
    UInt128 quotient = dividend / divisor;
    UInt128 remainder = dividend - quotient * divisor;
    auto next_place = [&]() -> bool {
        const UInt128 shifted = remainder * 10;
        const UInt128 digit = shifted / divisor;
        const UInt128 candidate = quotient * 10 + digit;
        if (candidate >= kMantissaEnd) return false;
        quotient = candidate;
        remainder = shifted - digit * divisor;
        return true;
    };
    // Places that bring the quotient to its preferred scale are owed, not optional.
    for (int owed = places - sa + sb; owed > 0; --owed) {
        if (!next_place()) return std::nullopt;
    }
    while (remainder != 0 && places < kScaleLimit && next_place()) ++places;
    if (rounds_away(RoundingStrategy::HalfEven, classify_remainder(remainder, divisor), (quotient & 1) != 0,
                    negative)) {
        ++quotient;
        if (!settle_carry(quotient, places)) return std::nullopt;
    }
    return make(quotient, places, negative);
}

std::optional<Decimal> Decimal::checked_rem(const Decimal& other) const noexcept {
    UInt128 divisor = other.unsigned_mantissa();
    if (divisor == 0) return std::nullopt;
    const int sa = static_cast<int>(scale());
    const int sb = static_cast<int>(other.scale());
    const UInt128 dividend = unsigned_mantissa();
    UInt128 remainder;
    if (sa >= sb) {
        const auto raise = static_cast<std::size_t>(sa - sb);
        // A divisor raised beyond 128 bits is larger than any dividend.
        if (divisor > decimal_detail::kUpscaleLimit[raise]) {
            remainder = dividend;
        } else {
            divisor *= kPow10[raise];
            remainder = dividend % divisor;
        }
    } else {
        // (dividend × 10^raise) mod divisor, nine places at a time.
        remainder = dividend % divisor;
        for (int raise = sb - sa; raise > 0;) {
            const int step = std::min(raise, 9);
            remainder = (remainder * kPow10[static_cast<std::size_t>(step)]) % divisor;
            raise -= step;
        }
    }
    return make(remainder, std::max(sa, sb), is_sign_negative());
}

namespace {

Decimal saturated(bool negative) { return negative ? Decimal::min_value() : Decimal::max_value(); }

}  // namespace

Decimal operator+(const Decimal& a, const Decimal& b) noexcept {
    if (const auto sum = a.checked_add(b)) return *sum;
    return saturated(a.is_sign_negative());  // only same-sign sums overflow
}

Decimal operator-(const Decimal& a, const Decimal& b) noexcept {
    if (const auto difference = a.checked_sub(b)) return *difference;
    return saturated(a.is_sign_negative());  // only opposite-sign differences overflow
}

Decimal operator*(const Decimal& a, const Decimal& b) noexcept {
    if (const auto product = a.checked_mul(b)) return *product;
    return saturated(a.is_sign_negative() != b.is_sign_negative());
}

std::size_t Decimal::hash() const noexcept {
    const Decimal n = normalize();
    std::uint64_t x = n.low_ ^ (((static_cast<std::uint64_t>(n.high_) << 32) | n.flags_) * 0x9E37'79B9'7F4A'7C15ull);
    x ^= x >> 30;
    x *= 0xBF58'476D'1CE4'E5B9ull;
    x ^= x >> 27;
    x *= 0x94D0'49BB'1331'11EBull;
    x ^= x >> 31;
    return static_cast<std::size_t>(x);
}

std::ostream& operator<<(std::ostream& out, const Decimal& value) {
    char buffer[Decimal::kMaxTextSize];
    return out.write(buffer, value.to_chars(buffer) - buffer);
}

}  // namespace quelt_core::util
