// src/core/exchanges/types/time_frame.h
#pragma once

#include <chrono>
#include <cstdint>

#include <boost/describe/class.hpp>
#include <boost/describe/enum.hpp>

namespace quelt_core::exchanges::types {

// A UTC date-time with nanosecond precision, as klines and chart axes carry
// it. Its range is about 1677 to 2262; stepping saturates at either end
// (min_utc_time / max_utc_time) rather than wrapping, far beyond any market
// date.
using UtcTime = std::chrono::sys_time<std::chrono::nanoseconds>;

inline constexpr UtcTime min_utc_time = UtcTime::min();
inline constexpr UtcTime max_utc_time = UtcTime::max();

enum class TimeUnit : std::uint8_t { Second, Minute, Hour, Day, Week, Month, Year };
BOOST_DESCRIBE_ENUM(TimeUnit, Second, Minute, Hour, Day, Week, Month, Year)

// A bar length: `interval` times `unit` (five minutes is {Minute, 5}).
// Every stepping rule assumes an interval of at least 1; the kline merges
// refuse a zero interval instead of stepping by it.
struct TimeFrame {
    TimeUnit unit = TimeUnit::Minute;
    std::uint32_t interval = 1;

    friend bool operator==(const TimeFrame&, const TimeFrame&) = default;
};
BOOST_DESCRIBE_STRUCT(TimeFrame, (), (unit, interval))

// Moves `t` forward by `interval` units: seconds-based units (Second to
// Week) by a fixed number of seconds, keeping the nanoseconds; Month and
// Year by calendar months (a year is twelve of them).
[[nodiscard]] UtcTime advance_by_time_frame(UtcTime t, std::uint32_t interval, TimeUnit unit);
[[nodiscard]] UtcTime advance_by_time_frame(UtcTime t, TimeFrame frame);

// The mirror of advance_by_time_frame: every step taken backwards.
[[nodiscard]] UtcTime subtract_time_frame(UtcTime t, std::uint32_t interval, TimeUnit unit);
[[nodiscard]] UtcTime subtract_time_frame(UtcTime t, TimeFrame frame);

// The longest one bar of `frame` can last, in seconds: months count 31
// days and years 366, so it bounds from above how long any bar is.
[[nodiscard]] std::int64_t longest_bar_seconds(TimeFrame frame);

// Calendar-month steps taken one month at a time, the day of month clamped
// to each month's length as it goes, so the clamp carries forward: January
// 31 plus two months is March 28 (March 29 in a leap year). The time of day
// stays.
[[nodiscard]] UtcTime add_months_to_time(UtcTime t, std::uint64_t months);
[[nodiscard]] UtcTime subtract_months_from_time(UtcTime t, std::uint64_t months);

}  // namespace quelt_core::exchanges::types
