#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/exchanges/types/stored_form_test_support.h"
#include "core/storage/config/local_api.h"

namespace {

using namespace stored_form_test;
using quelt_core::storage::config::LocalApiConfig;
using quelt_core::storage::config::LocalApiTarget;
namespace target = quelt_core::storage::config::local_api_target;

const std::vector<std::string> names{"Ask", "NewTab", "Link"};
const LocalApiTarget link = target::Link{"quelt://open?symbol=BTCUSDT"};

const ReadCase<LocalApiTarget> target_cases[] = {
    {"yaml_plain_ask", E::yaml, "Ask", LocalApiTarget{target::Ask{}}},
    {"yaml_plain_new_tab", E::yaml, "NewTab", LocalApiTarget{target::NewTab{}}},
    {"yaml_tagged_new_tab_empty", E::yaml, "!NewTab", LocalApiTarget{target::NewTab{}}},
    {"yaml_tagged_ask_null", E::yaml, "!Ask ~", LocalApiTarget{target::Ask{}}},
    {"yaml_tagged_new_tab_null", E::yaml, "!NewTab null", LocalApiTarget{target::NewTab{}}},
    {"yaml_tagged_link", E::yaml, "!Link quelt://open?symbol=BTCUSDT", link},
    {"yaml_tagged_link_quoted", E::yaml, "!Link 'quelt://open?symbol=BTCUSDT'", link},
    {"yaml_plain_link_without_text", E::yaml, "Link", {}, K::invalid_type, "newtype variant"},
    {"yaml_plain_other", E::yaml, "Open", {}, K::unknown_variant, "Open", 0, names},
    {"yaml_tagged_other", E::yaml, "!Open x", {}, K::unknown_variant, "Open", 0, names},
    {"yaml_tagged_ask_with_text", E::yaml, "!Ask x", {}, K::invalid_type, "unit variant"},
    {"yaml_tagged_link_mapping", E::yaml, "!Link {a: 1}", {}, K::invalid_type, "a string"},
    {"yaml_untagged_mapping", E::yaml, "{Link: x}", {}, K::invalid_type, "a YAML tag starting with '!'"},
    {"yaml_untagged_sequence", E::yaml, "[Ask]", {}, K::invalid_type, "a YAML tag starting with '!'"},
    {"ron_link", E::ron, "Link(\"quelt://open?symbol=BTCUSDT\")", link},
    {"ron_new_tab", E::ron, "NewTab", LocalApiTarget{target::NewTab{}}},
    {"msgpack_ask_by_name", E::msgpack, "a3 41 73 6b", LocalApiTarget{target::Ask{}}},
    {"msgpack_new_tab_by_index", E::msgpack, "01", LocalApiTarget{target::NewTab{}}},
    {"msgpack_index_past_end", E::msgpack, "03", {}, K::invalid_value, "variant index 0 <= i < 3"},
};

class ReadLocalApiTarget : public ::testing::TestWithParam<ReadCase<LocalApiTarget>> {};
TEST_P(ReadLocalApiTarget, MatchesTable) { expect_read(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Cases, ReadLocalApiTarget, ::testing::ValuesIn(target_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LocalApiStoredForm, WritesPlainNamesAndTaggedLink) {
    EXPECT_EQ(codec::to_yaml(LocalApiConfig{}).value(), "enabled: true\nport: 5055\ntarget: Ask\n");
    const LocalApiConfig c{false, 6000, link};
    EXPECT_EQ(codec::to_yaml(c).value(), "enabled: false\nport: 6000\ntarget: !Link quelt://open?symbol=BTCUSDT\n");
    EXPECT_EQ(codec::to_ron_pretty(c).value(),
              "(\r\n    enabled: false,\r\n    port: 6000,\r\n    target: Link(\"quelt://open?symbol=BTCUSDT\"),\r\n)");
    EXPECT_EQ(msgpack_hex(LocalApiConfig{}),
              "83 a7 65 6e 61 62 6c 65 64 c3 a4 70 6f 72 74 cd 13 bf a6 74 61 72 67 65 74 a3 41 73 6b");
    for (const auto& value : {LocalApiConfig{}, c}) {
        EXPECT_EQ(codec::from_yaml<LocalApiConfig>(codec::to_yaml(value).value()).value(), value);
        EXPECT_EQ(codec::from_ron<LocalApiConfig>(codec::to_ron_pretty(value).value()).value(), value);
        EXPECT_EQ(codec::from_msgpack<LocalApiConfig>(codec::to_msgpack(value).value()).value(), value);
    }
}

const ReadCase<LocalApiConfig> config_cases[] = {
    {"yaml_empty_is_defaults", E::yaml, "", LocalApiConfig{}},
    {"yaml_port_only", E::yaml, "port: 6000\n", LocalApiConfig{true, 6000, target::Ask{}}},
    {"msgpack_empty_map_is_defaults", E::msgpack, "80", LocalApiConfig{}},
    {"msgpack_short_array_takes_defaults", E::msgpack, "91 c2", LocalApiConfig{false, 5055, target::Ask{}}},
    {"yaml_port_too_large", E::yaml, "port: 65536\n", {}, K::invalid_value, "u16"},
    {"yaml_null", E::yaml, "null", {}, K::invalid_type, "struct LocalApiConfig"},
    {"yaml_sequence", E::yaml, "[true]", {}, K::invalid_type, "struct LocalApiConfig"},
};

class ReadLocalApiConfig : public ::testing::TestWithParam<ReadCase<LocalApiConfig>> {};
TEST_P(ReadLocalApiConfig, MatchesTable) { expect_read(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Cases, ReadLocalApiConfig, ::testing::ValuesIn(config_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReadLocalApiTarget, UnknownNameListsAllThree) {
    EXPECT_EQ(codec::from_yaml<LocalApiTarget>("!Open x").error().message_text(),
              "unknown variant `Open`, expected one of `Ask`, `NewTab`, `Link`");
}

}  // namespace
