// tests/telemetry/event_test.cpp
#include "telemetry/event.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

namespace {

using namespace std::chrono;
using telemetry::EventTime;

const EventTime base = EventTime{sys_days{year{2024} / 3 / 5} + hours{7} + minutes{8} + seconds{9}};

struct FormatCase {
    std::string_view name;
    nanoseconds fraction;
    std::string_view expected;
};

constexpr FormatCase format_cases[] = {
    {"whole_second_has_no_fraction", nanoseconds{0}, "2024-03-05T07:08:09Z"},
    {"milliseconds_three_digits", milliseconds{250}, "2024-03-05T07:08:09.250Z"},
    {"microseconds_six_digits", microseconds{1}, "2024-03-05T07:08:09.000001Z"},
    {"nanoseconds_nine_digits", nanoseconds{120'000'001}, "2024-03-05T07:08:09.120000001Z"},
};

class FormatEventTime : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatEventTime, FewestDigitsThatShowTheValue) {
    const auto& c = GetParam();
    const auto time = base + c.fraction;
    EXPECT_EQ(telemetry::format_event_time(time), c.expected);
    EXPECT_EQ(telemetry::parse_event_time(c.expected), time);
}

INSTANTIATE_TEST_SUITE_P(Telemetry, FormatEventTime, ::testing::ValuesIn(format_cases),
                         [](const auto& info) { return std::string(info.param.name); });

struct ParseCase {
    std::string_view name;
    std::string_view text;
    bool ok;
    nanoseconds from_base;
};

constexpr ParseCase parse_cases[] = {
    {"positive_offset_to_utc", "2024-03-05T09:08:09+02:00", true, nanoseconds{0}},
    {"negative_offset_to_utc", "2024-03-04T23:38:09.5-07:30", true, milliseconds{500}},
    {"lowercase_separators", "2024-03-05t07:08:09z", true, nanoseconds{0}},
    {"extra_fraction_digits_cut", "2024-03-05T07:08:09.1234567899Z", true, nanoseconds{123'456'789}},
    {"no_offset", "2024-03-05T07:08:09", false, {}},
    {"no_such_day", "2024-02-30T07:08:09Z", false, {}},
    {"hour_out_of_range", "2024-03-05T24:08:09Z", false, {}},
    {"empty_fraction", "2024-03-05T07:08:09.Z", false, {}},
    {"trailing_text", "2024-03-05T07:08:09Z ", false, {}},
    {"space_separator", "2024-03-05 07:08:09Z", false, {}},
    {"not_a_time", "yesterday", false, {}},
};

class ParseEventTime : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseEventTime, MatchesTable) {
    const auto& c = GetParam();
    const auto got = telemetry::parse_event_time(c.text);
    ASSERT_EQ(got.has_value(), c.ok);
    if (got) {
        EXPECT_EQ(*got, base + c.from_base);
    }
}

INSTANTIATE_TEST_SUITE_P(Telemetry, ParseEventTime, ::testing::ValuesIn(parse_cases),
                         [](const auto& info) { return std::string(info.param.name); });

struct RangeCase {
    std::string_view name;
    std::string_view text;
    std::optional<EventTime> expected;
};

const RangeCase range_cases[] = {
    {"lowest_time_point", "1677-09-21T00:12:43.145224192Z", EventTime::min()},
    {"one_ns_before_lowest", "1677-09-21T00:12:43.145224191Z", std::nullopt},
    {"highest_time_point", "2262-04-11T23:47:16.854775807Z", EventTime::max()},
    {"one_ns_after_highest", "2262-04-11T23:47:16.854775808Z", std::nullopt},
    {"year_one", "0001-01-01T00:00:00Z", std::nullopt},
    {"year_9999", "9999-12-31T23:59:59Z", std::nullopt},
    {"offset_pushes_past_highest", "2262-04-11T23:00:00-01:00", std::nullopt},
    {"offset_brings_back_in_range", "2262-04-12T00:30:00+01:00",
     EventTime{sys_days{year{2262} / 4 / 11} + hours{23} + minutes{30}}},
};

class ParseEventTimeRange : public ::testing::TestWithParam<RangeCase> {};

// The text allows years the nanosecond time point cannot hold; those are
// refused, not wrapped.
TEST_P(ParseEventTimeRange, OnlyTimesTheTimePointHolds) {
    EXPECT_EQ(telemetry::parse_event_time(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Telemetry, ParseEventTimeRange, ::testing::ValuesIn(range_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TelemetryLevel, NamesAndIndices) {
    using telemetry::Level;
    EXPECT_EQ(telemetry::level_name(Level::ERROR), "ERROR");
    EXPECT_EQ(telemetry::level_name(Level::WARN), "WARN");
    EXPECT_EQ(telemetry::level_name(Level::PANIC), "PANIC");
    EXPECT_EQ(telemetry::level_from_name("PANIC"), Level::PANIC);
    EXPECT_EQ(telemetry::level_from_name("warn"), std::nullopt);
    EXPECT_EQ(telemetry::level_from_index(1), Level::WARN);
    EXPECT_EQ(telemetry::level_from_index(3), std::nullopt);
}

}  // namespace
