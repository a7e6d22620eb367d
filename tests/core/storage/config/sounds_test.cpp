#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/exchanges/types/stored_form_test_support.h"
#include "core/storage/config/sounds.h"

namespace settings_file_test {

struct SoundsFile {
    quelt_core::storage::config::SoundsConfig sounds;
    friend bool operator==(const SoundsFile&, const SoundsFile&) = default;
};
BOOST_DESCRIBE_STRUCT(SoundsFile, (), (sounds))
struct SoundsFileRules {
    static constexpr bool all_defaults = true;
};
SoundsFileRules codec_rules(const SoundsFile*);

}  // namespace settings_file_test

namespace {

using settings_file_test::SoundsFile;

using namespace stored_form_test;
using quelt_core::storage::config::SoundEvent;
using quelt_core::storage::config::SoundsConfig;
using quelt_core::storage::config::threshold_expectation;
using quelt_core::util::Decimal;

// The file's shape as far as the sounds section goes.

TEST(SoundsConfigDefaults, MarketAlertsStartOffEverythingElseOn) {
    const SoundsConfig d;
    EXPECT_TRUE(d.enabled);
    const std::vector<const SoundEvent*> off{&d.price_level_alert,       &d.large_trade_alert,
                                             &d.spread_jump_alert,       &d.large_book_volume_alert,
                                             &d.large_volume_1_alert,    &d.large_volume_2_alert};
    const std::vector<const SoundEvent*> on{
        &d.order_filled,         &d.order_placed,          &d.order_canceled,           &d.signal_level,
        &d.conditional_filled,   &d.order_placed_limit,    &d.order_placed_market,      &d.order_placed_stop_market,
        &d.order_placed_stop_limit, &d.order_placed_trailing, &d.order_rejected,        &d.cancel_failed,
        &d.ws_disconnected,      &d.ws_reconnected,        &d.auth_failed,              &d.alarm};
    for (const auto* e : off) EXPECT_EQ(*e, (SoundEvent{false, std::nullopt}));
    for (const auto* e : on) EXPECT_EQ(*e, (SoundEvent{true, std::nullopt}));
    EXPECT_EQ(d.large_trade_min_size_quote.to_string(), "100000");
    EXPECT_EQ(d.spread_jump_percent.to_string(), "50");
    EXPECT_EQ(d.large_book_volume_min_quote.to_string(), "500000");
}

TEST(SoundsConfigStoredForm, WritesEventsThenQuotedThresholds) {
    SoundsConfig c;
    c.alarm.file = "bell.wav";
    const std::string yaml = codec::to_yaml(c).value();
    EXPECT_TRUE(yaml.starts_with("enabled: true\norder_filled:\n  enabled: true\n  file: null\n")) << yaml;
    EXPECT_NE(yaml.find("alarm:\n  enabled: true\n  file: bell.wav\n"), std::string::npos) << yaml;
    EXPECT_TRUE(yaml.ends_with("large_trade_min_size_quote: '100000'\nspread_jump_percent: '50'\n"
                               "large_book_volume_min_quote: '500000'\n"))
        << yaml;
    EXPECT_EQ(codec::from_yaml<SoundsConfig>(yaml).value(), c);
    EXPECT_EQ(codec::from_ron<SoundsConfig>(codec::to_ron_pretty(c).value()).value(), c);
    EXPECT_EQ(codec::from_msgpack<SoundsConfig>(codec::to_msgpack(c).value()).value(), c);
    const auto array_form = codec::to_msgpack(c, {.record_form = codec::MsgpackRecordForm::array}).value();
    EXPECT_EQ(codec::from_msgpack<SoundsConfig>(array_form).value(), c);
}

SoundsConfig with_spread(std::string_view text) {
    SoundsConfig c;
    c.spread_jump_percent = Decimal::parse(text).value();
    return c;
}

SoundsConfig price_level_off_with_file() {
    SoundsConfig c;
    c.price_level_alert = {false, "beep.mp3"};
    c.order_filled = {false, std::nullopt};
    return c;
}

const std::string event_type = "struct SoundEvent";

const ReadCase<SoundsConfig> read_cases[] = {
    {"yaml_empty_document_is_defaults", E::yaml, "", SoundsConfig{}},
    {"yaml_quoted_threshold", E::yaml, "spread_jump_percent: '10000'\n", with_spread("10000")},
    {"yaml_plain_integer_threshold", E::yaml, "spread_jump_percent: 10000\n", with_spread("10000")},
    {"yaml_scientific_threshold", E::yaml, "spread_jump_percent: 1e4\n", with_spread("10000")},
    {"yaml_quoted_scientific_threshold", E::yaml, "spread_jump_percent: '1.5e-3'\n", with_spread("0.0015")},
    {"yaml_float_threshold_exact", E::yaml, "spread_jump_percent: 0.1\n", with_spread("0.1")},
    {"yaml_event_only_enabled_false", E::yaml, "order_filled:\n  enabled: false\n"
                                               "price_level_alert: {enabled: false, file: beep.mp3}\n",
     price_level_off_with_file()},
    {"yaml_unknown_keys_skipped", E::yaml, "volume: 3\norder_filled: {enabled: false, gain: 2}\n"
                                           "price_level_alert: {enabled: false, file: beep.mp3}\n",
     price_level_off_with_file()},
    {"yaml_event_file_null_is_none", E::yaml, "order_filled: {enabled: false, file: ~}\n"
                                              "price_level_alert: {enabled: false, file: beep.mp3}\n",
     price_level_off_with_file()},
    {"msgpack_integer_threshold", E::msgpack, "81 b3 73 70 72 65 61 64 5f 6a 75 6d 70 5f 70 65 72 63 65 6e 74 cd 27 10",
     with_spread("10000")},
    {"msgpack_float_threshold", E::msgpack,
     "81 b3 73 70 72 65 61 64 5f 6a 75 6d 70 5f 70 65 72 63 65 6e 74 cb 3f e0 00 00 00 00 00 00", with_spread("0.5")},
    {"ron_text_threshold", E::ron, "(spread_jump_percent: \"10000\")", with_spread("10000")},
    {"yaml_null_section_refused", E::yaml, "~", {}, K::invalid_type, "struct SoundsConfig"},
    {"yaml_event_without_enabled", E::yaml, "alarm:\n  file: bell.wav\n", {}, K::missing_field, "enabled"},
    {"yaml_event_key_with_nothing", E::yaml, "alarm:\n", {}, K::missing_field, "enabled"},
    {"yaml_event_as_text", E::yaml, "alarm: loud\n", {}, K::invalid_type, event_type},
    {"yaml_event_as_sequence", E::yaml, "alarm: [true]\n", {}, K::invalid_type, event_type},
    {"yaml_event_enabled_twice", E::yaml, "alarm: {enabled: true, enabled: true}\n", {}, K::duplicate_field,
     "enabled"},
    {"yaml_key_twice", E::yaml, "enabled: true\nenabled: true\n", {}, K::duplicate_field, "enabled"},
    {"yaml_threshold_not_a_number", E::yaml, "spread_jump_percent: abc\n", {}, K::invalid_value,
     threshold_expectation},
    {"yaml_threshold_sequence", E::yaml, "spread_jump_percent: [1]\n", {}, K::invalid_type, threshold_expectation},
    {"ron_event_without_enabled", E::ron, "(alarm: (file: None))", {}, K::missing_field, "enabled"},
    {"msgpack_threshold_boolean", E::msgpack,
     "81 b3 73 70 72 65 61 64 5f 6a 75 6d 70 5f 70 65 72 63 65 6e 74 c3", {}, K::invalid_type,
     threshold_expectation},
};

class ReadSoundsConfig : public ::testing::TestWithParam<ReadCase<SoundsConfig>> {};
TEST_P(ReadSoundsConfig, MatchesTable) { expect_read(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Cases, ReadSoundsConfig, ::testing::ValuesIn(read_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReadSoundsConfig, ErrorTextsNameTheRecord) {
    EXPECT_EQ(codec::from_yaml<SoundsFile>("sounds: null\n").error().to_string(),
              "invalid type: unit value, expected struct SoundsConfig at line 1 column 9");
    EXPECT_EQ(codec::from_yaml<SoundsConfig>("alarm: {file: x}\n").error().message_text(), "missing field `enabled`");
    EXPECT_EQ(codec::from_yaml<SoundsConfig>("spread_jump_percent: abc\n").error().message_text(),
              "invalid value: string \"abc\", expected a Decimal type representing a fixed-point number");
}

TEST(ReadSoundsConfig, SectionWithNothingOrMissingIsDefaults) {
    EXPECT_EQ(codec::from_yaml<SoundsFile>("sounds:\n").value(), SoundsFile{});
    EXPECT_EQ(codec::from_yaml<SoundsFile>("other: 1\n").value(), SoundsFile{});
}

}  // namespace
