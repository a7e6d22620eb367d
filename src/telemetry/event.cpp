// src/telemetry/event.cpp
#include "telemetry/event.h"

#include <array>
#include <cstdint>

#include <fmt/format.h>

namespace telemetry {
namespace {

constexpr std::array<std::string_view, 3> level_names = {"ERROR", "WARN", "PANIC"};

// Digits of `text` at [pos, pos + count) as a number; nothing when any of
// them is not a digit or the text is too short.
std::optional<int> digits(std::string_view text, std::size_t pos, std::size_t count) {
    if (pos + count > text.size()) return std::nullopt;
    int value = 0;
    for (std::size_t i = pos; i < pos + count; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

bool char_at(std::string_view text, std::size_t pos, char expected) {
    return pos < text.size() && text[pos] == expected;
}

// The time point `secs` + `nanos` (0 <= nanos < 1e9) since the epoch, or
// nothing when the nanosecond count does not fit: the text allows years 0
// to 9999, the time point only about 1677 to 2262.
std::optional<EventTime> to_event_time(std::int64_t secs, std::int64_t nanos) {
    constexpr std::int64_t per_second = 1'000'000'000;
    // Borrowing a second keeps the lowest time point's own second in range
    // of the multiplication.
    if (secs < 0 && nanos > 0) {
        ++secs;
        nanos -= per_second;
    }
    std::int64_t count = 0;
    if (__builtin_mul_overflow(secs, per_second, &count) || __builtin_add_overflow(count, nanos, &count))
        return std::nullopt;
    return EventTime{std::chrono::nanoseconds{count}};
}

}  // namespace

std::string_view level_name(Level level) { return level_names.at(static_cast<std::size_t>(level)); }

std::optional<Level> level_from_name(std::string_view name) {
    for (std::size_t i = 0; i < level_names.size(); ++i)
        if (level_names[i] == name) return static_cast<Level>(i);
    return std::nullopt;
}

std::optional<Level> level_from_index(std::uint64_t index) {
    if (index >= level_names.size()) return std::nullopt;
    return static_cast<Level>(index);
}

std::string format_event_time(EventTime time) {
    using namespace std::chrono;
    const auto day = floor<days>(time);
    const year_month_day date{day};
    const hh_mm_ss clock{floor<seconds>(time - day)};
    const auto nanos = (time - floor<seconds>(time)).count();
    auto text = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", static_cast<int>(date.year()),
                            static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                            clock.hours().count(), clock.minutes().count(), clock.seconds().count());
    if (nanos == 0) {
    } else if (nanos % 1'000'000 == 0) {
        text += fmt::format(".{:03}", nanos / 1'000'000);
    } else if (nanos % 1'000 == 0) {
        text += fmt::format(".{:06}", nanos / 1'000);
    } else {
        text += fmt::format(".{:09}", nanos);
    }
    text += 'Z';
    return text;
}

std::optional<EventTime> parse_event_time(std::string_view text) {
    using namespace std::chrono;
    const auto y = digits(text, 0, 4);
    const auto mo = digits(text, 5, 2);
    const auto d = digits(text, 8, 2);
    const auto h = digits(text, 11, 2);
    const auto mi = digits(text, 14, 2);
    const auto s = digits(text, 17, 2);
    if (!y || !mo || !d || !h || !mi || !s) return std::nullopt;
    if (!char_at(text, 4, '-') || !char_at(text, 7, '-') || !char_at(text, 13, ':') || !char_at(text, 16, ':'))
        return std::nullopt;
    if (!char_at(text, 10, 'T') && !char_at(text, 10, 't')) return std::nullopt;
    const year_month_day date{year{*y}, month{static_cast<unsigned>(*mo)}, day{static_cast<unsigned>(*d)}};
    if (!date.ok() || *h > 23 || *mi > 59 || *s > 59) return std::nullopt;

    std::size_t pos = 19;
    std::int64_t nanos = 0;
    if (char_at(text, pos, '.')) {
        ++pos;
        const std::size_t first = pos;
        int kept = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            if (kept < 9) {
                nanos = nanos * 10 + (text[pos] - '0');
                ++kept;
            }
            ++pos;
        }
        if (pos == first) return std::nullopt;
        for (; kept < 9; ++kept) nanos *= 10;
    }

    minutes offset{0};
    if (char_at(text, pos, 'Z') || char_at(text, pos, 'z')) {
        ++pos;
    } else if (char_at(text, pos, '+') || char_at(text, pos, '-')) {
        const bool behind = text[pos] == '-';
        const auto oh = digits(text, pos + 1, 2);
        const auto om = digits(text, pos + 4, 2);
        if (!oh || !om || !char_at(text, pos + 3, ':') || *oh > 23 || *om > 59) return std::nullopt;
        offset = hours{*oh} + minutes{*om};
        if (behind) offset = -offset;
        pos += 6;
    } else {
        return std::nullopt;
    }
    if (pos != text.size()) return std::nullopt;

    const auto utc = sys_seconds{sys_days{date}} + hours{*h} + minutes{*mi} + seconds{*s} - offset;
    return to_event_time(utc.time_since_epoch().count(), nanos);
}

}  // namespace telemetry
