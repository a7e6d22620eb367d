// src/core/util/decimal.h
#pragma once

#include <array>
#include <compare>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

namespace quelt_core::util {

__extension__ typedef __int128 Int128;
__extension__ typedef unsigned __int128 UInt128;

// Why a text is not a decimal. Callers put their own context in front of
// `to_string()` ("decimal '" + text + "': " + ...), so the text stays short
// and carries no input.
struct DecimalError {
    enum class Kind : std::uint8_t {
        Empty,             // nothing at all
        NoDigits,          // a sign or a point with no digit
        InvalidCharacter,  // anything but a sign, digits and one point
        MultiplePoints,    // a second decimal point
        OutOfRange,        // the integer digits need more than 96 bits
        InvalidExponent,   // "e" without a well-formed signed exponent
    };

    Kind kind = Kind::Empty;

    std::string to_string() const;     // Display text, e.g. "Invalid decimal: empty"
    std::string debug_string() const;  // Debug text, names the kind
    friend bool operator==(const DecimalError&, const DecimalError&) = default;
};

// How `round_dp`, `rescale` and `round_sf` treat the digits they drop.
enum class RoundingStrategy : std::uint8_t {
    HalfEven,          // ties to the even neighbour: 2.5 -> 2, 3.5 -> 4
    HalfAwayFromZero,  // ties away from zero: 2.5 -> 3, -2.5 -> -3
    TowardZero,        // truncate: 2.9 -> 2, -2.9 -> -2
    AwayFromZero,      // any dropped digit rounds up the magnitude: 2.1 -> 3
    Floor,             // toward negative infinity: -2.1 -> -3
    Ceiling,           // toward positive infinity: 2.1 -> 3
};

namespace decimal_detail {
inline constexpr UInt128 kMantissaEnd = UInt128{1} << 96;  // first value that no longer fits
inline constexpr std::array<UInt128, 39> kPow10 = [] {
    std::array<UInt128, 39> table{};
    UInt128 value = 1;
    for (auto& entry : table) {
        entry = value;
        value *= 10;
    }
    return table;
}();
// The largest mantissa that can be multiplied by 10^d without leaving 128 bits.
inline constexpr std::array<UInt128, 29> kUpscaleLimit = [] {
    std::array<UInt128, 29> table{};
    for (std::size_t d = 0; d < table.size(); ++d) table[d] = ~UInt128{0} / kPow10[d];
    return table;
}();
}  // namespace decimal_detail

// Exact decimal for prices, quantities and money: value = mantissa / 10^scale
// with a 96-bit unsigned mantissa, a scale of 0 to 28 and a sign. The scale is
// part of the value's text (1.50 keeps its two places) but not of its number:
// 1.50 == 1.5, and both hash alike. A zero never carries the minus sign, so
// "-0" reads as 0 and no operation produces a negative zero.
//
// Arithmetic is exact while the result fits; a result that needs more than 96
// bits or 28 places is rounded half to even at its last place, and one whose
// integer part does not fit is an overflow: the checked_* forms answer none,
// the operators + - * clamp to max_value() / min_value() so that an absurd
// venue value cannot stop the program. Division has no operator: a zero
// divisor must be handled where it can occur.
class Decimal {
public:
    static constexpr std::uint32_t kMaxScale = 28;
    // Longest text `to_chars` writes: sign, "0." and 28 digits, or sign, 29 digits and a point.
    static constexpr std::size_t kMaxTextSize = 31;

    constexpr Decimal() noexcept = default;

    template <std::integral T>
        requires(!std::same_as<T, bool> && sizeof(T) <= 8)
    constexpr explicit Decimal(T value) noexcept {
        std::uint64_t magnitude = static_cast<std::uint64_t>(value);
        if constexpr (std::signed_integral<T>) {
            if (value < 0) {
                magnitude = std::uint64_t{0} - magnitude;
                flags_ = kSignBit;
            }
        }
        low_ = magnitude;
    }

    // Plain notation: an optional "+" or "-", digits with at most one point
    // (".5" and "5." are read), nothing else: no blanks, no exponent.
    // Fraction digits beyond what fits (28 places or 96 bits) are rounded half
    // to even; integer digits that do not fit are OutOfRange.
    [[nodiscard]] static std::expected<Decimal, DecimalError> parse(std::string_view text) noexcept;
    // As `parse`, and also a mantissa followed by "e" or "E" and a signed
    // exponent ("1.5e-3" is 0.0015, "2E+2" is 200).
    [[nodiscard]] static std::expected<Decimal, DecimalError> parse_plain_or_scientific(
        std::string_view text) noexcept;

    // mantissa / 10^scale; none when |mantissa| needs more than 96 bits or scale > 28.
    [[nodiscard]] static constexpr std::optional<Decimal> from_scaled(Int128 mantissa, std::uint32_t scale) noexcept {
        const bool negative = mantissa < 0;
        const auto raw = static_cast<UInt128>(mantissa);
        const UInt128 magnitude = negative ? UInt128{0} - raw : raw;
        if (magnitude >= decimal_detail::kMantissaEnd || scale > kMaxScale) return std::nullopt;
        return from_raw(static_cast<std::uint64_t>(magnitude), static_cast<std::uint32_t>(magnitude >> 64),
                        (scale << kScaleShift) | (negative ? kSignBit : 0));
    }
    // The 128-bit form: mantissa words low, middle, high and the flags word
    // (scale in bits 16 to 23, sign in bit 31, every other bit zero).
    [[nodiscard]] static std::optional<Decimal> from_words(std::uint32_t lo, std::uint32_t mid, std::uint32_t hi,
                                                           std::uint32_t flags) noexcept;
    // The shortest decimal text that reads back as the same double (0.1 gives
    // exactly 0.1), rounded to 28 places at most; none for NaN, infinities and
    // magnitudes of 2^96 and above.
    [[nodiscard]] static std::optional<Decimal> from_f64(double value) noexcept;

    static constexpr Decimal max_value() noexcept { return from_raw(~std::uint64_t{0}, ~std::uint32_t{0}, 0); }
    static constexpr Decimal min_value() noexcept {
        return from_raw(~std::uint64_t{0}, ~std::uint32_t{0}, kSignBit);
    }

    // "-" when negative, the integer digits (at least one), and when the scale
    // is above zero a point and exactly `scale()` digits. Never an exponent.
    std::string to_string() const;
    // Writes the same text to `out`, which must have room for kMaxTextSize
    // characters; returns the end of what was written.
    char* to_chars(char* out) const noexcept;

    // The double nearest the value (ties to even), as reading its text would give.
    double to_f64() const noexcept;
    // The integer part (truncated toward zero); none when it does not fit.
    std::optional<std::int64_t> to_i64() const noexcept;
    std::optional<std::uint64_t> to_u64() const noexcept;

    constexpr Int128 mantissa() const noexcept {
        const auto m = static_cast<Int128>(unsigned_mantissa());
        return is_sign_negative() ? -m : m;
    }
    constexpr UInt128 unsigned_mantissa() const noexcept {
        return (static_cast<UInt128>(high_) << 64) | low_;
    }
    constexpr std::uint32_t scale() const noexcept { return (flags_ >> kScaleShift) & 0xFFu; }
    constexpr std::uint32_t lo() const noexcept { return static_cast<std::uint32_t>(low_); }
    constexpr std::uint32_t mid() const noexcept { return static_cast<std::uint32_t>(low_ >> 32); }
    constexpr std::uint32_t hi() const noexcept { return high_; }
    constexpr std::uint32_t flags() const noexcept { return flags_; }

    constexpr bool is_zero() const noexcept { return low_ == 0 && high_ == 0; }
    constexpr bool is_sign_negative() const noexcept { return (flags_ & kSignBit) != 0; }
    constexpr bool is_sign_positive() const noexcept { return !is_sign_negative(); }

    // Trailing fraction zeros removed; a zero becomes plain 0 (scale 0).
    Decimal normalize() const noexcept;
    // At most `decimals` places: a value with fewer places is returned as it
    // is; a result of zero is 0, never -0.
    Decimal round_dp(std::uint32_t decimals, RoundingStrategy strategy) const noexcept;
    Decimal trunc() const noexcept { return round_dp(0, RoundingStrategy::TowardZero); }
    Decimal floor() const noexcept { return round_dp(0, RoundingStrategy::Floor); }
    Decimal ceil() const noexcept { return round_dp(0, RoundingStrategy::Ceiling); }
    // Exactly `scale` places (28 at most): fewer places round with `strategy`,
    // more append zeros, as many as the 96-bit mantissa can hold.
    Decimal rescale(std::uint32_t scale, RoundingStrategy strategy) const noexcept;
    // At most `digits` significant digits, counted from the first non-zero
    // digit left of the point too (123456.7 to 5 digits toward +infinity is
    // 123460); none for 0 digits or when rounding up leaves the range.
    std::optional<Decimal> round_sf(std::uint32_t digits, RoundingStrategy strategy) const noexcept;

    constexpr Decimal abs() const noexcept { return from_raw(low_, high_, flags_ & ~kSignBit); }
    constexpr Decimal operator-() const noexcept {
        return is_zero() ? *this : from_raw(low_, high_, flags_ ^ kSignBit);
    }

    [[nodiscard]] std::optional<Decimal> checked_add(const Decimal& other) const noexcept;
    [[nodiscard]] std::optional<Decimal> checked_sub(const Decimal& other) const noexcept;
    [[nodiscard]] std::optional<Decimal> checked_mul(const Decimal& other) const noexcept;
    // Exact when the quotient ends within 28 places, at the larger of 0 and
    // scale() - other.scale() places or as few as it needs above that
    // (1.00 / 2 = 0.50, 1 / 4 = 0.25); otherwise as many digits as fit,
    // rounded half to even (2 / 3 = 0.6666666666666666666666666667).
    // None for a zero divisor or an integer part beyond 96 bits.
    [[nodiscard]] std::optional<Decimal> checked_div(const Decimal& other) const noexcept;
    // this - trunc(this / other) * other, exact, with the sign of this and the
    // larger of the two scales; none for a zero divisor.
    [[nodiscard]] std::optional<Decimal> checked_rem(const Decimal& other) const noexcept;

    friend Decimal operator+(const Decimal& a, const Decimal& b) noexcept;
    friend Decimal operator-(const Decimal& a, const Decimal& b) noexcept;
    friend Decimal operator*(const Decimal& a, const Decimal& b) noexcept;
    Decimal& operator+=(const Decimal& other) noexcept { return *this = *this + other; }
    Decimal& operator-=(const Decimal& other) noexcept { return *this = *this - other; }
    Decimal& operator*=(const Decimal& other) noexcept { return *this = *this * other; }

    // Numeric order: -1, 0 or 1. Equal numbers of different scales compare equal.
    static int compare(const Decimal& a, const Decimal& b) noexcept {
        const bool a_negative = a.is_sign_negative();
        if (a_negative != b.is_sign_negative()) return a_negative ? -1 : 1;
        const int magnitude = compare_magnitude(a, b);
        return a_negative ? -magnitude : magnitude;
    }
    friend bool operator==(const Decimal& a, const Decimal& b) noexcept { return compare(a, b) == 0; }
    // Weak: 1.5 and 1.50 are equivalent but write different texts.
    friend std::weak_ordering operator<=>(const Decimal& a, const Decimal& b) noexcept {
        return compare(a, b) <=> 0;
    }

    // Equal for equal numbers whatever their scale.
    std::size_t hash() const noexcept;

private:
    static constexpr std::uint32_t kSignBit = 0x8000'0000u;
    static constexpr std::uint32_t kScaleShift = 16;

    static constexpr Decimal from_raw(std::uint64_t low, std::uint32_t high, std::uint32_t flags) noexcept {
        Decimal d;
        d.low_ = low;
        d.high_ = high;
        d.flags_ = flags;
        return d;
    }

    static int compare_magnitude(const Decimal& a, const Decimal& b) noexcept {
        UInt128 ma = a.unsigned_mantissa();
        UInt128 mb = b.unsigned_mantissa();
        const std::uint32_t sa = a.scale();
        const std::uint32_t sb = b.scale();
        if (sa < sb) {
            const std::uint32_t d = sb - sa;
            if (ma > decimal_detail::kUpscaleLimit[d]) return 1;
            ma *= decimal_detail::kPow10[d];
        } else if (sb < sa) {
            const std::uint32_t d = sa - sb;
            if (mb > decimal_detail::kUpscaleLimit[d]) return -1;
            mb *= decimal_detail::kPow10[d];
        }
        return (ma > mb) - (ma < mb);
    }

    std::uint64_t low_ = 0;    // mantissa bits 0 to 63 (the low and middle words)
    std::uint32_t high_ = 0;   // mantissa bits 64 to 95
    std::uint32_t flags_ = 0;  // scale in bits 16 to 23, sign in bit 31
};

std::ostream& operator<<(std::ostream& out, const Decimal& value);

}  // namespace quelt_core::util

template <>
struct std::hash<quelt_core::util::Decimal> {
    std::size_t operator()(const quelt_core::util::Decimal& value) const noexcept { return value.hash(); }
};
