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

// `m` / 10^d when it divides evenly; the usual distances are constants, so
// the division is a multiplication.
template <std::uint32_t D>
bool divide_exact(std::uint64_t& m) {
    constexpr std::uint64_t divisor = kPow10[D];
    const std::uint64_t q = m / divisor;
    if (q * divisor != m) return false;
    m = q;
    return true;
}

bool divide_exact(std::uint64_t& m, std::uint32_t d) {
    switch (d) {
        case 0: return true;
        case 1: return divide_exact<1>(m);
        case 2: return divide_exact<2>(m);
        case 4: return divide_exact<4>(m);
        case 6: return divide_exact<6>(m);
        case 8: return divide_exact<8>(m);
        default: break;
    }
    if (d >= kPow10.size()) return m == 0;
    if (m % kPow10[d] != 0) return false;
    m /= kPow10[d];
    return true;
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
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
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
    // digits, optional fraction, at most 19 digits from the first that is
    // not zero. Trailing zeros are kept: "0.13215000" is 13215000 at eight
    // places.
    bool decimal(Digits& out) {
        skip_space();
        const bool quoted = p_ != end_ && *p_ == '"';
        if (quoted) ++p_;
        out = Digits{};
        if (p_ != end_ && *p_ == '-') {
            out.negative = true;
            ++p_;
        }
        const char* start = p_;
        std::uint32_t significant = 0;
        std::uint64_t m = 0;
        while (p_ != end_ && is_digit(*p_)) {
            if ((m != 0 || *p_ != '0') && ++significant > 19) return false;
            m = m * 10 + static_cast<std::uint64_t>(*p_ - '0');
            ++p_;
        }
        if (p_ == start) return false;
        if (p_ != end_ && *p_ == '.') {
            ++p_;
            const char* fraction = p_;
            // Venues write a fixed number of places, most often eight: eight
            // digits are read at once.
            std::uint64_t chunk = 0;
            if (end_ - p_ >= 8 && significant + 8 <= 19 && (std::memcpy(&chunk, p_, 8), eight_digits(chunk))) {
                m = m * 100'000'000 + parse_eight_digits(chunk);
                // Counted as eight even when they start with zeros: a
                // fraction that long is then declined early, never misread.
                significant += 8;
                out.scale = 8;
                p_ += 8;
            }
            while (p_ != end_ && is_digit(*p_)) {
                if ((m != 0 || *p_ != '0') && ++significant > 19) return false;
                if (++out.scale > util::Decimal::kMaxScale) return false;
                m = m * 10 + static_cast<std::uint64_t>(*p_ - '0');
                ++p_;
            }
            if (p_ == fraction) return false;
        }
        if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) return false;
        if (quoted) {
            if (p_ == end_ || *p_ != '"') return false;
            ++p_;
        }
        // 19 digits stay below 10^19 < 2^64, within a decimal's 96 bits.
        out.mantissa = m;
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

// A price as ticks of 10^-places; none when it needs more places.
std::optional<util::Int128> to_ticks(Digits d, std::uint32_t places) {
    util::UInt128 magnitude = 0;
    if (d.scale >= places) {
        if (!divide_exact(d.mantissa, d.scale - places)) return std::nullopt;
        magnitude = d.mantissa;
    } else {
        const std::uint32_t shift = places - d.scale;
        if (shift >= util::decimal_detail::kPow10.size()) return std::nullopt;
        magnitude = static_cast<util::UInt128>(d.mantissa) * util::decimal_detail::kPow10[shift];
        if (magnitude >= util::decimal_detail::kMantissaEnd) return std::nullopt;
    }
    const auto ticks = static_cast<util::Int128>(magnitude);
    return d.negative ? -ticks : ticks;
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
        const auto ticks = to_ticks(price, places);
        if (!ticks) return false;
        strip_zeros(qty.mantissa, qty.scale);
        const auto mantissa = static_cast<util::Int128>(qty.mantissa);
        const auto amount = util::Decimal::from_scaled(qty.negative ? -mantissa : mantissa, qty.scale);
        if (!amount) return false;
        out.push_back({*ticks, *amount});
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
