#include <chrono>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "core/exchanges/types/stored_form_test_support.h"
#include "core/storage/config/general.h"

namespace settings_file_test {

struct GeneralFile {
    quelt_core::storage::config::General general;
    friend bool operator==(const GeneralFile&, const GeneralFile&) = default;
};
BOOST_DESCRIBE_STRUCT(GeneralFile, (), (general))
struct GeneralFileRules {
    static constexpr bool all_defaults = true;
};
GeneralFileRules codec_rules(const GeneralFile*);

}  // namespace settings_file_test

namespace {

using settings_file_test::GeneralFile;

using namespace stored_form_test;
namespace cfg = quelt_core::storage::config;
using cfg::General;

struct OffsetCase {
    std::string_view name, text;
    std::int32_t seconds;
    std::string_view error;  // empty when it reads
};

constexpr OffsetCase offset_cases[] = {
    {"compact", "+0530", 19800, ""},
    {"colon", "+05:30", 19800, ""},
    {"blank", "+05 30", 19800, ""},
    {"colons_and_blanks", "+05: :30", 19800, ""},
    {"trailing_name_ignored", "+05:30 IST", 19800, ""},
    {"negative", "-23:59", -86340, ""},
    {"unicode_minus", "\xE2\x88\x92" "01:00", -3600, ""},
    {"zero", "+00:00", 0, ""},
    {"no_sign", "05:30", 0, "input contains invalid characters"},
    {"one_hour_digit", "+5:30", 0, "input contains invalid characters"},
    {"letter_in_minutes", "+05:3x", 0, "input contains invalid characters"},
    {"no_minutes", "+05", 0, "premature end of input"},
    {"one_minute_digit", "+05:3", 0, "premature end of input"},
    {"empty", "", 0, "premature end of input"},
    {"sixty_minutes", "+05:60", 0, "input is out of range"},
    {"whole_day", "+24:00", 0, "input is out of range"},
    {"ninety_nine_hours", "-99:00", 0, "input is out of range"},
};

class ParseUtcOffset : public ::testing::TestWithParam<OffsetCase> {};

TEST_P(ParseUtcOffset, MatchesTable) {
    const auto& c = GetParam();
    const auto got = cfg::parse_utc_offset(c.text);
    ASSERT_EQ(got.has_value(), c.error.empty());
    if (got)
        EXPECT_EQ(got->seconds, c.seconds);
    else
        EXPECT_EQ(cfg::to_string(got.error()), c.error);
}

INSTANTIATE_TEST_SUITE_P(Cases, ParseUtcOffset, ::testing::ValuesIn(offset_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FormatUtcOffset, SignHoursMinutesAndSecondsOnlyWhenSet) {
    EXPECT_EQ(cfg::format_utc_offset({0}), "+00:00");
    EXPECT_EQ(cfg::format_utc_offset({19800}), "+05:30");
    EXPECT_EQ(cfg::format_utc_offset({-1800}), "-00:30");
    EXPECT_EQ(cfg::format_utc_offset({-86340}), "-23:59");
    EXPECT_EQ(cfg::format_utc_offset({3723}), "+01:02:03");
}

struct TickCase {
    std::string_view name;
    bool show_time;
    std::uint8_t digits;
    cfg::TickRate rate;
    std::chrono::nanoseconds period;
};

const TickCase tick_cases[] = {
    {"no_digits_quarter_second", true, 0, cfg::TickRate::Hz60, std::chrono::milliseconds(250)},
    {"clock_hidden_quarter_second", false, 3, cfg::TickRate::Hz120, std::chrono::milliseconds(250)},
    {"one_digit_tenth", true, 1, cfg::TickRate::Hz60, std::chrono::milliseconds(100)},
    {"two_digits_hundredth", true, 2, cfg::TickRate::Hz30, std::chrono::nanoseconds(1'000'000'000 / 30)},
    {"three_digits_capped_by_frame", true, 3, cfg::TickRate::Hz120, std::chrono::nanoseconds(1'000'000'000 / 120)},
    {"seven_digits_count_as_three", true, 7, cfg::TickRate::Hz60, std::chrono::nanoseconds(1'000'000'000 / 60)},
};

class ClockTickPeriod : public ::testing::TestWithParam<TickCase> {};

TEST_P(ClockTickPeriod, MatchesTable) {
    const auto& c = GetParam();
    General g;
    g.show_time = c.show_time;
    g.millisecond_digits = c.digits;
    g.tick_rate = c.rate;
    EXPECT_EQ(cfg::clock_tick_period(g), c.period);
}

INSTANTIATE_TEST_SUITE_P(Cases, ClockTickPeriod, ::testing::ValuesIn(tick_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GeneralDefaults, AnEmptySectionAndAMissingOneGiveTheDefaults) {
    const General d;
    EXPECT_TRUE(d.trading_enabled && d.show_time && d.start_maximized && d.compact_account_labels);
    EXPECT_TRUE(d.compact_table_prices && d.compact_table_volumes && d.error_reporting);
    EXPECT_FALSE(d.clock_detached || d.alarm_enabled || d.tf_alarm_enabled);
    EXPECT_EQ(d.timezone.seconds, 0);
    EXPECT_EQ(d.language, cfg::Language::English);
    EXPECT_EQ(d.account_label_max_chars, 10u);
    EXPECT_EQ(d.clock_detached_size, 24u);
    EXPECT_FALSE(d.clock_position.has_value());
    EXPECT_EQ(d.millisecond_digits, 0u);
    EXPECT_EQ(d.tick_rate, cfg::TickRate::Hz60);
    EXPECT_EQ(d.scale_percent, 100u);
    EXPECT_EQ(d.tab_label_size, 14u);
    EXPECT_EQ(d.alarm_time, "08:00");
    EXPECT_EQ(d.tf_alarm_interval, cfg::TfAlarmInterval::H1);
    EXPECT_EQ(d.watchlist_filter_modal_offset, (cfg::FloatPair{0.0F, 0.0F}));
    EXPECT_FALSE(d.notifications_modal_size.has_value());
    EXPECT_EQ(d.local_api, (cfg::LocalApiConfig{true, 5055, cfg::local_api_target::Ask{}}));

    EXPECT_EQ(codec::from_yaml<GeneralFile>("general:\n").value().general, d);
    EXPECT_EQ(codec::from_yaml<GeneralFile>("sounds:\n").value().general, d);
    EXPECT_EQ(codec::from_yaml<General>("").value(), d);
}

General with(auto change) {
    General g;
    change(g);
    return g;
}

General sample() {
    General g;
    g.timezone = {19800};
    g.language = cfg::Language::Russian;
    g.clock_position = cfg::FloatPair{10.5F, 20.0F};
    g.millisecond_digits = 3;
    g.tick_rate = cfg::TickRate::Hz120;
    g.alarm_time = "07:30";
    g.tf_alarm_interval = cfg::TfAlarmInterval::M15;
    g.settings_modal_offset = {-4.0F, 8.25F};
    g.journal_modal_size = cfg::FloatPair{640.0F, 480.0F};
    g.local_api = {false, 6000, cfg::local_api_target::Link{"quelt://open"}};
    return g;
}

TEST(GeneralStoredForm, RoundTripsInEveryEncoding) {
    const General g = sample();
    const std::string yaml = codec::to_yaml(g).value();
    EXPECT_TRUE(yaml.starts_with("trading_enabled: true\ntimezone: +05:30\n")) << yaml;
    EXPECT_NE(yaml.find("\nfinres_modal_size: null\n"), std::string::npos) << yaml;
    EXPECT_NE(yaml.find("\nlocal_api:\n  enabled: false\n  port: 6000\n  target: !Link quelt://open\n"),
              std::string::npos)
        << yaml;
    EXPECT_EQ(codec::from_yaml<General>(yaml).value(), g);
    const std::string ron = codec::to_ron_pretty(g).value();
    EXPECT_NE(ron.find("    timezone: \"+05:30\",\r\n"), std::string::npos) << ron;
    EXPECT_EQ(codec::from_ron<General>(ron).value(), g);
    EXPECT_EQ(codec::from_msgpack<General>(codec::to_msgpack(g).value()).value(), g);
    const General west = with([](General& w) { w.timezone = {-1800}; });
    EXPECT_EQ(codec::from_yaml<General>(codec::to_yaml(west).value()).value(), west);
    const auto array_form = codec::to_msgpack(g, {.record_form = codec::MsgpackRecordForm::array}).value();
    EXPECT_EQ(codec::from_msgpack<General>(array_form).value(), g);
}

const std::string pair2 = "a tuple of size 2";

const ReadCase<General> read_cases[] = {
    {"local_api_port_only", E::yaml, "local_api:\n  port: 6000\n",
     with([](General& g) { g.local_api.port = 6000; })},
    {"local_api_with_nothing", E::yaml, "local_api:\n", General{}},
    {"clock_position_null", E::yaml, "clock_position: null\n", General{}},
    {"clock_position_null_tag", E::yaml, "clock_position: !!null\n", General{}},
    {"sizes_tilde_and_nothing", E::yaml, "finres_modal_size: ~\njournal_modal_size:\n", General{}},
    {"clock_position_integers", E::yaml, "clock_position: [10, 20]\n",
     with([](General& g) { g.clock_position = cfg::FloatPair{10.0F, 20.0F}; })},
    {"millisecond_digits_above_three_kept", E::yaml, "millisecond_digits: 7\n",
     with([](General& g) { g.millisecond_digits = 7; })},
    {"scale_zero_kept", E::yaml, "scale_percent: 0\n", with([](General& g) { g.scale_percent = 0; })},
    {"unknown_key_skipped", E::yaml, "future_key: {a: 1}\ntick_rate: Hz30\n",
     with([](General& g) { g.tick_rate = cfg::TickRate::Hz30; })},
    {"msgpack_enum_by_index", E::msgpack, "81 a8 6c 61 6e 67 75 61 67 65 01",
     with([](General& g) { g.language = cfg::Language::Russian; })},
    {"null_section", E::yaml, "null", {}, K::invalid_type, "struct General"},
    {"tilde_section", E::yaml, "~", {}, K::invalid_type, "struct General"},
    {"language_lower_case", E::yaml, "language: english\n", {}, K::unknown_variant, "english", 0,
     {"English", "Russian"}},
    {"tick_rate_unknown", E::yaml, "tick_rate: Hz144\n", {}, K::unknown_variant, "Hz144", 0,
     {"Hz30", "Hz60", "Hz120"}},
    {"tf_alarm_unknown", E::yaml, "tf_alarm_interval: D1\n", {}, K::unknown_variant, "D1", 0,
     {"M15", "M30", "H1", "H4"}},
    {"offset_null_refused", E::yaml, "settings_modal_offset: null\n", {}, K::invalid_type, pair2},
    {"offset_empty", E::yaml, "settings_modal_offset:\n", {}, K::invalid_length, pair2, 0},
    {"size_of_one", E::yaml, "finres_modal_size: [1]\n", {}, K::invalid_length, pair2, 1},
    {"size_of_three", E::yaml, "finres_modal_size: [1, 2, 3]\n", {}, K::invalid_length, "sequence of 2 elements",
     3},
    {"size_as_mapping", E::yaml, "finres_modal_size: {w: 1}\n", {}, K::invalid_type, pair2},
    {"size_as_text", E::yaml, "finres_modal_size: big\n", {}, K::invalid_type, pair2},
    {"u8_overflow", E::yaml, "millisecond_digits: 300\n", {}, K::invalid_value, "u8"},
    {"u16_overflow", E::yaml, "scale_percent: 70000\n", {}, K::invalid_value, "u16"},
    {"u32_overflow", E::yaml, "account_label_max_chars: 4294967296\n", {}, K::invalid_value, "u32"},
    {"key_twice", E::yaml, "show_time: true\nshow_time: false\n", {}, K::duplicate_field, "show_time"},
    {"local_api_null", E::yaml, "local_api: ~\n", {}, K::invalid_type, "struct LocalApiConfig"},
    {"local_api_key_twice", E::yaml, "local_api: {port: 1, port: 2}\n", {}, K::duplicate_field, "port"},
    {"timezone_bad_text", E::yaml, "timezone: 05:30\n", {}, K::custom, "input contains invalid characters"},
    {"timezone_short", E::yaml, "timezone: '+05'\n", {}, K::custom, "premature end of input"},
    {"timezone_out_of_range", E::ron, "(timezone: \"+24:00\")", {}, K::custom, "input is out of range"},
    {"timezone_msgpack", E::msgpack, "81 a8 74 69 6d 65 7a 6f 6e 65 a6 2b 30 35 3a 36 30", {}, K::custom,
     "input is out of range"},
};

class ReadGeneral : public ::testing::TestWithParam<ReadCase<General>> {};
TEST_P(ReadGeneral, MatchesTable) { expect_read(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Cases, ReadGeneral, ::testing::ValuesIn(read_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReadGeneral, TimezoneTextsReadAsOffsets) {
    EXPECT_EQ(codec::from_yaml<General>("timezone: +05 30\n").value().timezone.seconds, 19800);
    EXPECT_EQ(codec::from_yaml<General>("timezone: -23:59\n").value().timezone.seconds, -86340);
    EXPECT_EQ(codec::from_yaml<General>("timezone: +05:60\n").error().to_string(),
              "input is out of range at line 1 column 11");
}

TEST(ReadGeneral, ErrorTextsNameTheRecord) {
    EXPECT_EQ(codec::from_yaml<GeneralFile>("general: null\n").error().message_text(),
              "invalid type: unit value, expected struct General");
    EXPECT_EQ(codec::from_yaml<General>("language: english\n").error().message_text(),
              "unknown variant `english`, expected `English` or `Russian`");
    EXPECT_EQ(codec::from_yaml<General>("millisecond_digits: 300\n").error().message_text(),
              "invalid value: integer `300`, expected u8");
    EXPECT_EQ(codec::from_yaml<General>("finres_modal_size: [1]\n").error().message_text(),
              "invalid length 1, expected a tuple of size 2");
}

}  // namespace
