#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <boost/describe/class.hpp>
#include <gtest/gtest.h>

#include "core/codec/debug_text.h"
#include "core/codec/msgpack.h"
#include "core/codec/ron.h"
#include "core/codec/yaml.h"
#include "core/exchanges/types/time_frame.h"

namespace time_frame_test {

namespace codec = quelt_core::codec;
using namespace quelt_core::exchanges::types;
using namespace std::chrono;

UtcTime at(int y, unsigned m, unsigned d, int h = 0, int mi = 0, int s = 0, std::int64_t ns = 0) {
    return UtcTime{sys_days{year{y} / month{m} / day{d}}} + hours{h} + minutes{mi} + seconds{s} + nanoseconds{ns};
}

struct StepCase {
    std::string_view name;
    UtcTime from;
    std::uint32_t interval;
    TimeUnit unit;
    bool backwards;
    UtcTime expected;
};

constexpr std::int64_t ns_part = 123'456'789;

const StepCase step_cases[] = {
    {"jan31_plus_month", at(2023, 1, 31, 10, 20, 30, ns_part), 1, TimeUnit::Month, false, at(2023, 2, 28, 10, 20, 30, ns_part)},
    {"jan31_plus_month_leap", at(2024, 1, 31, 10, 20, 30, ns_part), 1, TimeUnit::Month, false, at(2024, 2, 29, 10, 20, 30, ns_part)},
    {"jan31_plus_two_months", at(2023, 1, 31, 7), 2, TimeUnit::Month, false, at(2023, 3, 28, 7)},
    {"jan31_plus_two_months_leap", at(2024, 1, 31, 7), 2, TimeUnit::Month, false, at(2024, 3, 29, 7)},
    {"mar31_minus_month", at(2023, 3, 31, 23, 59, 59), 1, TimeUnit::Month, true, at(2023, 2, 28, 23, 59, 59)},
    {"mar31_minus_month_leap", at(2024, 3, 31, 23, 59, 59), 1, TimeUnit::Month, true, at(2024, 2, 29, 23, 59, 59)},
    {"dec15_plus_month", at(2023, 12, 15, 1), 1, TimeUnit::Month, false, at(2024, 1, 15, 1)},
    {"jan15_minus_month", at(2024, 1, 15, 1), 1, TimeUnit::Month, true, at(2023, 12, 15, 1)},
    {"feb29_plus_year", at(2024, 2, 29, 12), 1, TimeUnit::Year, false, at(2025, 2, 28, 12)},
    {"year_steps_clamp_through_each_february", at(2024, 1, 31), 2, TimeUnit::Year, false, at(2026, 1, 28)},
    {"century_of_years", at(2000, 1, 31, 5), 100, TimeUnit::Year, false, at(2100, 1, 28, 5)},
    {"before_the_epoch", at(1969, 12, 31, 23, 0, 0, 5), 2, TimeUnit::Month, false, at(1970, 2, 28, 23, 0, 0, 5)},
    {"two_weeks", at(2024, 3, 1), 2, TimeUnit::Week, false, at(2024, 3, 1) + seconds{1'209'600}},
    {"seconds_carry_into_the_date", at(2023, 12, 31, 23, 59, 59, 500'000'000), 1, TimeUnit::Second, false, at(2024, 1, 1, 0, 0, 0, 500'000'000)},
    {"minutes", at(2024, 5, 5, 10), 15, TimeUnit::Minute, false, at(2024, 5, 5, 10, 15)},
    {"hours_back_across_a_day", at(2024, 3, 1, 2), 4, TimeUnit::Hour, true, at(2024, 2, 29, 22)},
    {"days_across_a_leap_day", at(2024, 2, 28), 2, TimeUnit::Day, false, at(2024, 3, 1)},
    {"zero_interval_stays", at(2024, 2, 28), 0, TimeUnit::Month, false, at(2024, 2, 28)},
    {"end_of_range_saturates", max_utc_time - hours{1}, 1, TimeUnit::Year, false, max_utc_time},
    {"largest_year_step_saturates", at(2024, 1, 31), 4'294'967'295u, TimeUnit::Year, false, max_utc_time},
    {"largest_week_step_back_saturates", at(2024, 1, 31), 4'294'967'295u, TimeUnit::Week, true, min_utc_time},
};

class StepByTimeFrame : public ::testing::TestWithParam<StepCase> {};

TEST_P(StepByTimeFrame, MatchesTable) {
    const auto& c = GetParam();
    const UtcTime got = c.backwards ? subtract_time_frame(c.from, c.interval, c.unit)
                                    : advance_by_time_frame(c.from, c.interval, c.unit);
    EXPECT_EQ(got, c.expected) << got.time_since_epoch().count() << " vs " << c.expected.time_since_epoch().count();
}

INSTANTIATE_TEST_SUITE_P(TimeFrames, StepByTimeFrame, ::testing::ValuesIn(step_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A many-month step is one jump once the day can no longer clamp: it must
// land exactly where single-month steps land.
TEST(CalendarMonths, LongStepEqualsSingleSteps) {
    for (const auto start : {at(2023, 1, 31, 9, 30), at(2024, 1, 30), at(2023, 8, 29, 1), at(1999, 12, 31),
                             at(2096, 2, 29), at(2024, 5, 28)}) {
        UtcTime forward = start;
        UtcTime backward = start;
        for (std::uint64_t n = 1; n <= 160; ++n) {
            forward = add_months_to_time(forward, 1);
            backward = subtract_months_from_time(backward, 1);
            ASSERT_EQ(add_months_to_time(start, n), forward) << "+" << n;
            ASSERT_EQ(subtract_months_from_time(start, n), backward) << "-" << n;
        }
    }
}

TEST(LongestBar, CalendarUnitsCountTheirLongestLength) {
    EXPECT_EQ(longest_bar_seconds({TimeUnit::Week, 2}), 1'209'600);
    EXPECT_EQ(longest_bar_seconds({TimeUnit::Minute, 15}), 900);
    EXPECT_EQ(longest_bar_seconds({TimeUnit::Month, 1}), 2'678'400);
    EXPECT_EQ(longest_bar_seconds({TimeUnit::Year, 2}), 63'244'800);
    EXPECT_EQ(longest_bar_seconds({TimeUnit::Year, 4'294'967'295u}), std::int64_t{31'622'400} * 4'294'967'295);
}

struct ChartPaneProbe {
    TimeFrame time_frame;
};
BOOST_DESCRIBE_STRUCT(ChartPaneProbe, (), (time_frame))

TEST(TimeFrameStoredForm, RecordOfUnitThenInterval) {
    EXPECT_EQ(*codec::to_ron_compact(ChartPaneProbe{{TimeUnit::Minute, 1}}), "(time_frame:(unit:Minute,interval:1))");
    EXPECT_EQ(codec::debug_text(TimeFrame{TimeUnit::Minute, 5}), "TimeFrame { unit: Minute, interval: 5 }");
    for (const auto unit : {TimeUnit::Second, TimeUnit::Minute, TimeUnit::Hour, TimeUnit::Day, TimeUnit::Week,
                            TimeUnit::Month, TimeUnit::Year}) {
        const TimeFrame frame{unit, 3};
        EXPECT_EQ(codec::from_ron<TimeFrame>(*codec::to_ron_pretty(frame)), frame);
        EXPECT_EQ(codec::from_yaml<TimeFrame>(*codec::to_yaml(frame)), frame);
        EXPECT_EQ(codec::from_msgpack<TimeFrame>(*codec::to_msgpack(frame)), frame);
    }
    EXPECT_FALSE(codec::from_ron<TimeFrame>("(unit:Minutes,interval:1)"));
}

}  // namespace time_frame_test
