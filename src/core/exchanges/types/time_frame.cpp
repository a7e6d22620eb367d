// src/core/exchanges/types/time_frame.cpp
#include "core/exchanges/types/time_frame.h"

#include <algorithm>
#include <limits>

#include "core/util/decimal.h"

namespace quelt_core::exchanges::types {

namespace {

using util::Int128;
using namespace std::chrono;

constexpr std::int64_t nanos_per_second = 1'000'000'000;
constexpr std::int64_t nanos_per_day = 86'400 * nanos_per_second;

UtcTime saturate(Int128 nanos) {
    constexpr auto lo = static_cast<Int128>(std::numeric_limits<std::int64_t>::min());
    constexpr auto hi = static_cast<Int128>(std::numeric_limits<std::int64_t>::max());
    return UtcTime{nanoseconds{static_cast<std::int64_t>(std::clamp(nanos, lo, hi))}};
}

std::int64_t unit_seconds(TimeUnit unit) {
    switch (unit) {
        case TimeUnit::Second: return 1;
        case TimeUnit::Minute: return 60;
        case TimeUnit::Hour: return 3'600;
        case TimeUnit::Day: return 86'400;
        case TimeUnit::Week: return 604'800;
        case TimeUnit::Month:
        case TimeUnit::Year: break;
    }
    return 0;
}

bool is_calendar(TimeUnit unit) { return unit == TimeUnit::Month || unit == TimeUnit::Year; }

std::uint64_t calendar_months(std::uint32_t interval, TimeUnit unit) {
    return static_cast<std::uint64_t>(interval) * (unit == TimeUnit::Year ? 12 : 1);
}

UtcTime step_seconds(UtcTime t, std::uint32_t interval, TimeUnit unit, int direction) {
    const Int128 step = static_cast<Int128>(interval) * unit_seconds(unit) * nanos_per_second;
    return saturate(static_cast<Int128>(t.time_since_epoch().count()) + direction * step);
}

std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Months are counted from January of year 0.
year_month month_of_index(std::int64_t month_index) {
    const std::int64_t y = floor_div(month_index, 12);
    return year{static_cast<int>(y)} / month{static_cast<unsigned>(month_index - y * 12 + 1)};
}

unsigned days_in_month(std::int64_t month_index) {
    return static_cast<unsigned>((month_of_index(month_index) / last).day());
}

UtcTime step_months(UtcTime t, std::uint64_t months, int direction) {
    const std::int64_t total = t.time_since_epoch().count();
    const std::int64_t day_number = floor_div(total, nanos_per_day);
    const std::int64_t time_of_day = total - day_number * nanos_per_day;
    const year_month_day date{sys_days{days{day_number}}};

    std::int64_t month_index = static_cast<int>(date.year()) * std::int64_t{12} +
                               static_cast<unsigned>(date.month()) - 1;
    unsigned day = static_cast<unsigned>(date.day());
    // Each month clamps the day the previous one left; once it is 28 or
    // less no month clamps it again, so the rest is one jump. That keeps a
    // step of many years cheap and still exact.
    while (months > 0 && day > 28) {
        month_index += direction;
        day = std::min(day, days_in_month(month_index));
        --months;
    }
    // Beyond the representable range by far: saturate before the calendar
    // types would wrap.
    constexpr std::int64_t month_index_limit = std::int64_t{30'000} * 12;
    if (months > static_cast<std::uint64_t>(2 * month_index_limit))
        return direction > 0 ? max_utc_time : min_utc_time;
    month_index += direction * static_cast<std::int64_t>(months);
    if (month_index > month_index_limit || month_index < -month_index_limit)
        return direction > 0 ? max_utc_time : min_utc_time;

    const sys_days result{month_of_index(month_index) / std::chrono::day{day}};
    return saturate(static_cast<Int128>(result.time_since_epoch().count()) * nanos_per_day + time_of_day);
}

}  // namespace

std::int64_t longest_bar_seconds(TimeFrame frame) {
    switch (frame.unit) {
        case TimeUnit::Month: return std::int64_t{2'678'400} * frame.interval;
        case TimeUnit::Year: return std::int64_t{31'622'400} * frame.interval;
        default: return unit_seconds(frame.unit) * frame.interval;
    }
}

UtcTime add_months_to_time(UtcTime t, std::uint64_t months) { return step_months(t, months, +1); }
UtcTime subtract_months_from_time(UtcTime t, std::uint64_t months) { return step_months(t, months, -1); }

UtcTime advance_by_time_frame(UtcTime t, std::uint32_t interval, TimeUnit unit) {
    if (is_calendar(unit)) return add_months_to_time(t, calendar_months(interval, unit));
    return step_seconds(t, interval, unit, +1);
}

UtcTime subtract_time_frame(UtcTime t, std::uint32_t interval, TimeUnit unit) {
    if (is_calendar(unit)) return subtract_months_from_time(t, calendar_months(interval, unit));
    return step_seconds(t, interval, unit, -1);
}

UtcTime advance_by_time_frame(UtcTime t, TimeFrame frame) { return advance_by_time_frame(t, frame.interval, frame.unit); }
UtcTime subtract_time_frame(UtcTime t, TimeFrame frame) { return subtract_time_frame(t, frame.interval, frame.unit); }

}  // namespace quelt_core::exchanges::types
