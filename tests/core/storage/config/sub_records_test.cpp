#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/exchanges/types/stored_form_test_support.h"
#include "core/storage/config/local_api.h"
#include "core/storage/config/settings_sub_records.h"
#include "core/storage/config/sounds.h"

namespace {

using namespace stored_form_test;
namespace config = quelt_core::storage::config;
namespace dvr = quelt_core::exchanges::types::decimal_value_or_range;
using quelt_core::util::Decimal;

const ReadCase<config::Visibility> visibility_cases[] = {
    {"header_only", E::yaml, "header: false\n", config::Visibility{false, true}},
    {"empty_is_defaults", E::yaml, "", config::Visibility{}},
    {"unknown_key_skipped", E::yaml, "trading_locker: false\nold: {a: [1]}\n", config::Visibility{true, false}},
    {"header_twice", E::yaml, "header: true\nheader: false\n", {}, K::duplicate_field, "header"},
    {"sequence", E::yaml, "[true, true]", {}, K::invalid_type, "struct Visibility"},
    {"text", E::yaml, "shown", {}, K::invalid_type, "struct Visibility"},
};

class ReadVisibility : public ::testing::TestWithParam<ReadCase<config::Visibility>> {};
TEST_P(ReadVisibility, MatchesTable) { expect_read(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Cases, ReadVisibility, ::testing::ValuesIn(visibility_cases),
                         [](const auto& info) { return std::string(info.param.name); });

const ReadCase<config::SoundEvent> sound_cases[] = {
    {"enabled_only_has_no_file", E::yaml, "enabled: true\n", config::SoundEvent{true, std::nullopt}},
    {"null_file_is_none", E::yaml, "enabled: false\nfile: ~\n", config::SoundEvent{false, std::nullopt}},
    {"with_file", E::yaml, "file: bell.wav\nenabled: true\n", config::SoundEvent{true, "bell.wav"}},
    {"file_without_enabled", E::yaml, "file: bell.wav\n", {}, K::missing_field, "enabled"},
    {"empty", E::yaml, "", {}, K::missing_field, "enabled"},
};

class ReadSoundEvent : public ::testing::TestWithParam<ReadCase<config::SoundEvent>> {};
TEST_P(ReadSoundEvent, MatchesTable) { expect_read(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Cases, ReadSoundEvent, ::testing::ValuesIn(sound_cases),
                         [](const auto& info) { return std::string(info.param.name); });

const ReadCase<config::LocalApiConfig> local_api_cases[] = {
    {"disabled_keeps_port_and_target", E::yaml, "enabled: false\n",
     config::LocalApiConfig{false, 5055, config::local_api_target::Ask{}}},
    {"port_past_u16", E::yaml, "port: 70000\n", {}, K::invalid_value, "u16"},
};

class ReadLocalApiSubRecord : public ::testing::TestWithParam<ReadCase<config::LocalApiConfig>> {};
TEST_P(ReadLocalApiSubRecord, MatchesTable) { expect_read(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Cases, ReadLocalApiSubRecord, ::testing::ValuesIn(local_api_cases),
                         [](const auto& info) { return std::string(info.param.name); });

const ReadCase<config::Font> font_cases[] = {
    {"both", E::yaml, "size: 12\nbold: true\n", config::Font{12, true}},
    {"bold_without_size", E::yaml, "bold: true\n", {}, K::missing_field, "size"},
    {"size_without_bold", E::yaml, "size: 12\n", {}, K::missing_field, "bold"},
    {"empty", E::yaml, "", {}, K::missing_field, "size"},
};

class ReadFont : public ::testing::TestWithParam<ReadCase<config::Font>> {};
TEST_P(ReadFont, MatchesTable) { expect_read(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Cases, ReadFont, ::testing::ValuesIn(font_cases),
                         [](const auto& info) { return std::string(info.param.name); });

config::VolumeValue single(int v) { return dvr::Single{Decimal{v}}; }
config::VolumeValue range(int a, int b) { return dvr::Range{Decimal{a}, Decimal{b}}; }

struct VolumeTextCase {
    std::string_view name, text;
    std::optional<config::VolumeValue> value;
    std::string_view error = "";
};

const VolumeTextCase volume_text_cases[] = {
    {"single", "100", single(100)},
    {"range_with_blanks", "  10 - 20 ", range(10, 20)},
    {"equal_ends", "5-5", range(5, 5)},
    {"reversed_range", "20-10", std::nullopt, "range start must be <= range end"},
    {"not_a_number", "abc", std::nullopt, "invalid decimal value"},
    {"empty", "", std::nullopt, "invalid decimal value"},
    {"negative_is_a_range_without_start", "-5", std::nullopt, "invalid range start"},
    {"bad_end", "10-x", std::nullopt, "invalid range end"},
    {"second_dash_belongs_to_end", "1-2-3", std::nullopt, "invalid range end"},
};

class ParseVolumeText : public ::testing::TestWithParam<VolumeTextCase> {};

TEST_P(ParseVolumeText, MatchesTable) {
    const auto& c = GetParam();
    const auto got = config::parse_volume_text(c.text);
    ASSERT_EQ(got.has_value(), c.value.has_value()) << (got ? "" : got.error());
    if (got)
        EXPECT_EQ(*got, *c.value);
    else
        EXPECT_EQ(got.error(), c.error);
}

INSTANTIATE_TEST_SUITE_P(Cases, ParseVolumeText, ::testing::ValuesIn(volume_text_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReadVolumesQuote, ReadsTextsAndTheLaterListOfARepeatedVenue) {
    const auto got = codec::from_yaml<config::VolumesQuote>(
        "persist_user_values: true\n"
        "default: [100, '10 - 20']\n"
        "exchanges:\n  Binance: [1]\n  Bybit: []\n  Binance: ['5-6', 7]\n");
    ASSERT_TRUE(got) << got.error().to_string();
    EXPECT_TRUE(got->persist_user_values);
    EXPECT_EQ(got->default_values, (config::VolumeTextList{single(100), range(10, 20)}));
    ASSERT_EQ(got->exchanges.size(), 2u);
    EXPECT_EQ(got->exchanges.at("Binance"), (config::VolumeTextList{range(5, 6), single(7)}));
    EXPECT_TRUE(got->exchanges.at("Bybit").empty());
}

TEST(ReadVolumesQuote, FailsOnAMissingKeyOrAnUnreadableText) {
    const auto empty = codec::from_yaml<config::VolumesQuote>("");
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().kind, K::missing_field);
    EXPECT_EQ(empty.error().key, "persist_user_values");
    const auto no_exchanges = codec::from_yaml<config::VolumesQuote>("persist_user_values: true\ndefault: []\n");
    ASSERT_FALSE(no_exchanges);
    EXPECT_EQ(no_exchanges.error().key, "exchanges");
    const auto bad = codec::from_yaml<config::VolumesQuote>(
        "persist_user_values: true\ndefault: ['20-10']\nexchanges: {}\n");
    ASSERT_FALSE(bad);
    EXPECT_NE(bad.error().to_string().find("range start must be <= range end"), std::string::npos)
        << bad.error().to_string();
}

TEST(ReadVolumesQuote, WritesTheDefaultKeyAndTexts) {
    const config::VolumesQuote q{false, {single(1), range(2, 3)}, {}};
    const auto yaml = codec::to_yaml(q).value();
    EXPECT_EQ(yaml, "persist_user_values: false\ndefault:\n- '1'\n- 2 - 3\nexchanges: {}\n");
    EXPECT_EQ(codec::from_yaml<config::VolumesQuote>(yaml).value(), q);
}

}  // namespace
