// src/core/storage/date_time.cpp
#include "core/storage/date_time.h"

#include <chrono>
#include <cstdint>
#include <limits>

#include <fmt/format.h>

namespace quelt_core::storage {

namespace {

using namespace std::chrono;

// Reads exactly `count` digits at `pos`.
bool digits(std::string_view text, std::size_t& pos, std::size_t count, int& out) {
    if (pos + count > text.size()) return false;
    int v = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const char c = text[pos + i];
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    out = v;
    pos += count;
    return true;
}

bool literal(std::string_view text, std::size_t& pos, char a, char b = '\0') {
    if (pos >= text.size() || (text[pos] != a && (b == '\0' || text[pos] != b))) return false;
    ++pos;
    return true;
}

}  // namespace

std::expected<DateTime, std::string> parse_rfc3339(std::string_view text) {
    std::size_t pos = 0;
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    if (!digits(text, pos, 4, y) || !literal(text, pos, '-') || !digits(text, pos, 2, mo) ||
        !literal(text, pos, '-') || !digits(text, pos, 2, d))
        return std::unexpected("invalid date, expected YYYY-MM-DD");
    if (!literal(text, pos, 'T', 't')) return std::unexpected("expected 'T' between date and time");
    if (!digits(text, pos, 2, h) || !literal(text, pos, ':') || !digits(text, pos, 2, mi) ||
        !literal(text, pos, ':') || !digits(text, pos, 2, s))
        return std::unexpected("invalid time, expected HH:MM:SS");
    std::int64_t nanos = 0;
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        std::size_t n = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            // Digits past the nanosecond are dropped, not rounded.
            if (n < 9) nanos = nanos * 10 + (text[pos] - '0');
            ++n;
            ++pos;
        }
        if (n == 0) return std::unexpected("expected digits after the decimal point");
        for (std::size_t i = n; i < 9; ++i) nanos *= 10;
    }
    int offset_minutes = 0;
    if (literal(text, pos, 'Z', 'z')) {
    } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        const int sign = text[pos] == '-' ? -1 : 1;
        ++pos;
        int oh = 0, om = 0;
        if (!digits(text, pos, 2, oh) || !literal(text, pos, ':') || !digits(text, pos, 2, om) || oh > 23 || om > 59)
            return std::unexpected("invalid offset, expected +HH:MM or -HH:MM");
        offset_minutes = sign * (oh * 60 + om);
    } else {
        return std::unexpected("expected 'Z' or an offset");
    }
    if (pos != text.size()) return std::unexpected("trailing input after the date and time");
    // A leap second (60) is not representable in UTC time points.
    if (h > 23 || mi > 59 || s > 59) return std::unexpected("time out of range");
    const year_month_day date{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
    if (!date.ok()) return std::unexpected("date out of range");
    std::int64_t secs = static_cast<std::int64_t>(sys_days{date}.time_since_epoch().count()) * 86400 + h * 3600 +
                        mi * 60 + s - offset_minutes * 60;
    // sys_time<nanoseconds> holds about 292 years either side of 1970, to
    // the nanosecond. Borrowing a second keeps the lowest time point's own
    // second in range of the multiplication.
    constexpr std::int64_t per_second = 1'000'000'000;
    if (secs < 0 && nanos > 0) {
        ++secs;
        nanos -= per_second;
    }
    std::int64_t count = 0;
    if (__builtin_mul_overflow(secs, per_second, &count) || __builtin_add_overflow(count, nanos, &count))
        return std::unexpected("date and time out of range");
    return DateTime{exchanges::types::UtcTime{nanoseconds{count}}};
}

std::string format_rfc3339(DateTime time) {
    const auto t = time.value;
    const auto day_point = floor<days>(t);
    const year_month_day date{day_point};
    const hh_mm_ss clock{t - day_point};
    auto out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", static_cast<int>(date.year()),
                           static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                           clock.hours().count(), clock.minutes().count(), clock.seconds().count());
    auto nanos = clock.subseconds().count();
    if (nanos != 0) {
        // Milli-, micro- or nanoseconds, the fewest that hold the instant:
        // the width readers of other tools expect.
        auto fraction = fmt::format("{:09}", nanos);
        const auto significant = fraction.find_last_not_of('0') + 1;
        fraction.resize(significant <= 3 ? 3 : significant <= 6 ? 6 : 9);
        out += '.';
        out += fraction;
    }
    out += 'Z';
    return out;
}

}  // namespace quelt_core::storage
