// src/core/codec/depth_frame.cpp
#include "core/codec/depth_frame.h"

#include <array>
#include <cstring>

namespace quelt_core::codec {
namespace {

constexpr std::array<std::uint64_t, 20> kPow10 = [] {
    std::array<std::uint64_t, 20> table{};
    std::uint64_t value = 1;
    for (auto& entry : table) {
        entry = value;
        value *= 10;
    }
    return table;
}();

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Whether the eight bytes of `chunk` (little-endian) are all ASCII digits.
bool eight_digits(std::uint64_t chunk) {
    return ((chunk + 0x4646464646464646) | (chunk - 0x3030303030303030)) & 0x8080808080808080 ? false : true;
}

// The value of eight ASCII digits, the first in the lowest byte.
std::uint64_t parse_eight_digits(std::uint64_t chunk) {
    constexpr std::uint64_t mask = 0x000000FF000000FF;
    constexpr std::uint64_t mul1 = 0x000F424000000064;  // 100 + (1000000 << 32)
    constexpr std::uint64_t mul2 = 0x0000271000000001;  // 1 + (10000 << 32)
    chunk -= 0x3030303030303030;
    chunk = (chunk * 10) + (chunk >> 8);
    return (((chunk & mask) * mul1) + (((chunk >> 16) & mask) * mul2)) >> 32;
}

// Drops the trailing zeros of a fraction: 13215000 at eight places is 13215 at five.
void strip_zeros(std::uint64_t& m, std::uint32_t& scale) {
    if (m == 0) {
        scale = 0;
        return;
    }
    if (scale >= 4 && m % 10000 == 0) {
        m /= 10000;
        scale -= 4;
    }
    if (scale >= 2 && m % 100 == 0) {
        m /= 100;
        scale -= 2;
    }
    while (scale > 0 && m % 10 == 0) {
        m /= 10;
        --scale;
    }
}

// A decimal's digits as an integer at `scale` places.
struct Digits {
    std::uint64_t mantissa = 0;
    std::uint32_t scale = 0;
    bool negative = false;
};

class Scanner {
public:
    explicit Scanner(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

    void skip_space() {
        // Frames seldom hold spaces: one compare says there is none.
        while (p_ != end_ && static_cast<unsigned char>(*p_) <= ' ' &&
               (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) {
            ++p_;
        }
    }
    bool eat(char c) {
        skip_space();
        if (p_ == end_ || *p_ != c) return false;
        ++p_;
        return true;
    }
    bool peek(char c) {
        skip_space();
        return p_ != end_ && *p_ == c;
    }
    bool at_end() {
        skip_space();
        return p_ == end_;
    }

    // A string without escapes, as it stands in the text.
    bool plain_string(std::string_view& out) {
        if (!eat('"')) return false;
        const char* start = p_;
        while (p_ != end_ && *p_ != '"') {
            if (*p_ == '\\' || static_cast<unsigned char>(*p_) < 0x20) return false;
            ++p_;
        }
        if (p_ == end_) return false;
        out = std::string_view(start, static_cast<std::size_t>(p_ - start));
        ++p_;
        return true;
    }

    bool unsigned_integer(std::uint64_t& out) {
        skip_space();
        const char* start = p_;
        std::uint64_t value = 0;
        while (p_ != end_ && *p_ >= '0' && *p_ <= '9') {
            const auto digit = static_cast<std::uint64_t>(*p_ - '0');
            if (value > (UINT64_MAX - digit) / 10) return false;
            value = value * 10 + digit;
            ++p_;
        }
        if (p_ == start || (*start == '0' && p_ - start > 1)) return false;
        if (p_ != end_ && (*p_ == '.' || *p_ == 'e' || *p_ == 'E')) return false;
        out = value;
        return true;
    }

    // A decimal written as a string or a plain number: optional minus,
    // digits, optional fraction, at most 19 digits. The fraction's trailing
    // zeros are dropped: "0.13215000" is 13215 at five places.
    bool decimal(Digits& out) {
        skip_space();
        // A local cursor: the member one would be reloaded after every store
        // through a char pointer.
        const char* p = p_;
        const bool quoted = p != end_ && *p == '"';
        if (quoted) ++p;
        out = Digits{};
        if (p != end_ && *p == '-') {
            out.negative = true;
            ++p;
        }
        const char* start = p;
        std::uint64_t m = 0;
        while (p != end_ && is_digit(*p)) {
            m = m * 10 + static_cast<std::uint64_t>(*p - '0');
            ++p;
        }
        // Leading zeros count too: a number that long is declined, never misread.
        const auto whole_digits = static_cast<std::uint32_t>(p - start);
        if (whole_digits == 0 || whole_digits > 19) return false;
        if (p != end_ && *p == '.') {
            ++p;
            std::uint64_t chunk = 0;
            // Venues write a fixed number of places, most often eight: eight
            // digits are read at once, their trailing zeros dropped without
            // a division by putting the digits before them last.
            if (end_ - p >= 9 && whole_digits <= 11 && (std::memcpy(&chunk, p, 8), eight_digits(chunk)) &&
                !is_digit(p[8])) {
                const std::uint64_t zeros_mask = chunk ^ 0x3030303030303030;
                const auto zeros =
                    zeros_mask == 0 ? 8u : static_cast<std::uint32_t>(__builtin_clzll(zeros_mask)) / 8;
                const std::uint32_t kept = 8 - zeros;
                if (kept != 0) {
                    const std::uint64_t shifted = (chunk << (8 * zeros)) |
                                                  (zeros == 0 ? 0 : 0x3030303030303030 >> (64 - 8 * zeros));
                    m = m * kPow10[kept] + parse_eight_digits(shifted);
                }
                out.scale = kept;
                p += 8;
            } else {
                const char* fraction = p;
                std::uint32_t digits = whole_digits;
                while (p != end_ && is_digit(*p)) {
                    if (++digits > 19 || ++out.scale > util::Decimal::kMaxScale) return false;
                    m = m * 10 + static_cast<std::uint64_t>(*p - '0');
                    ++p;
                }
                if (p == fraction) return false;
                strip_zeros(m, out.scale);
            }
        }
        if (p != end_ && (*p == 'e' || *p == 'E')) return false;
        if (quoted) {
            if (p == end_ || *p != '"') return false;
            ++p;
        }
        // 19 digits stay below 10^19 < 2^64, within a decimal's 96 bits.
        out.mantissa = m;
        p_ = p;
        return true;
    }

    // Any JSON value, not checked beyond its nesting and strings.
    bool skip_value() {
        skip_space();
        if (p_ == end_) return false;
        if (*p_ == '"') return skip_string();
        if (*p_ != '{' && *p_ != '[') {
            const char* start = p_;
            while (p_ != end_ && *p_ != ',' && *p_ != '}' && *p_ != ']' && *p_ != ' ' && *p_ != '\n' &&
                   *p_ != '\r' && *p_ != '\t') {
                ++p_;
            }
            return p_ != start;
        }
        int depth = 0;
        while (p_ != end_) {
            const char c = *p_;
            if (c == '"') {
                if (!skip_string()) return false;
                continue;
            }
            ++p_;
            if (c == '{' || c == '[') {
                ++depth;
            } else if (c == '}' || c == ']') {
                if (--depth == 0) return true;
            }
        }
        return false;
    }

private:
    bool skip_string() {
        ++p_;
        while (p_ != end_ && *p_ != '"') {
            if (*p_ == '\\') {
                ++p_;
                if (p_ == end_) return false;
            }
            ++p_;
        }
        if (p_ == end_) return false;
        ++p_;
        return true;
    }

    const char* p_;
    const char* end_;
};

// A price as ticks of 10^-places into `out`; false when it needs more
// places or leaves a decimal's range.
bool to_ticks(const Digits& d, std::uint32_t places, util::Int128& out) {
    if (d.scale > places) return false;
    const std::uint32_t shift = places - d.scale;
    if (shift >= util::decimal_detail::kPow10.size()) return false;
    const util::UInt128 magnitude = static_cast<util::UInt128>(d.mantissa) * util::decimal_detail::kPow10[shift];
    if (magnitude >= util::decimal_detail::kMantissaEnd) return false;
    const auto ticks = static_cast<util::Int128>(magnitude);
    out = d.negative ? -ticks : ticks;
    return true;
}

bool read_levels(Scanner& s, std::uint32_t places, std::vector<TickLevel>& out) {
    out.clear();
    if (!s.eat('[')) return false;
    if (s.eat(']')) return true;
    do {
        if (!s.eat('[')) return false;
        Digits price;
        Digits qty;
        if (!s.decimal(price) || !s.eat(',') || !s.decimal(qty)) return false;
        // Venues may add items after the quantity (an order count).
        while (s.eat(',')) {
            if (!s.skip_value()) return false;
        }
        if (!s.eat(']')) return false;
        const auto mantissa = static_cast<util::Int128>(qty.mantissa);
        const auto amount = util::Decimal::from_scaled(qty.negative ? -mantissa : mantissa, qty.scale);
        if (!amount) return false;
        TickLevel& level = out.emplace_back();
        if (!to_ticks(price, places, level.price)) return false;
        level.qty = *amount;
    } while (s.eat(','));
    return s.eat(']');
}

bool read_id(Scanner& s, std::optional<std::uint64_t>& out) {
    std::uint64_t value = 0;
    if (!s.unsigned_integer(value)) return false;
    out = value;
    return true;
}

}  // namespace

DepthFrameRead read_depth_frame(std::string_view text, const DepthFrameLayout& layout, std::uint32_t places,
                                DepthFrame& out) {
    out.places = places;
    out.id.reset();
    out.first_id.reset();
    out.last_id.reset();
    out.prev_last_id.reset();
    out.bids.clear();
    out.asks.clear();
    bool kind_seen = layout.kind_key.empty();

    Scanner s(text);
    if (!s.eat('{')) return DepthFrameRead::Declined;
    if (!s.eat('}')) {
        do {
            std::string_view key;
            if (!s.plain_string(key) || !s.eat(':')) return DepthFrameRead::Declined;
            bool ok = true;
            if (key == layout.bids_key) {
                ok = read_levels(s, places, out.bids);
            } else if (key == layout.asks_key) {
                ok = read_levels(s, places, out.asks);
            } else if (!layout.kind_key.empty() && key == layout.kind_key) {
                std::string_view kind;
                if (s.peek('"') && s.plain_string(kind) && kind != layout.kind_value) return DepthFrameRead::OtherEvent;
                ok = kind == layout.kind_value;
                kind_seen = true;
            } else if (!layout.id_key.empty() && key == layout.id_key) {
                ok = read_id(s, out.id);
            } else if (!layout.first_id_key.empty() && key == layout.first_id_key) {
                ok = read_id(s, out.first_id);
            } else if (!layout.last_id_key.empty() && key == layout.last_id_key) {
                ok = read_id(s, out.last_id);
            } else if (!layout.prev_last_id_key.empty() && key == layout.prev_last_id_key) {
                ok = read_id(s, out.prev_last_id);
            } else {
                ok = s.skip_value();
            }
            if (!ok) return DepthFrameRead::Declined;
        } while (s.eat(','));
        if (!s.eat('}')) return DepthFrameRead::Declined;
    }
    if (!s.at_end()) return DepthFrameRead::Declined;
    return kind_seen ? DepthFrameRead::Read : DepthFrameRead::OtherEvent;
}

}  // namespace quelt_core::codec
