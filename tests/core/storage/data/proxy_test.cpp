// tests/core/storage/data/proxy_test.cpp
#include "core/storage/data/proxy.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/codec/debug_text.h"
#include "core/exchanges/types/stored_form_test_support.h"

namespace quelt_test::proxy_records {

// A record holding a proxy choice, as a connection does.
struct Holder {
    quelt_core::storage::data::ProxySelection proxy;
    bool operator==(const Holder&) const = default;
};
BOOST_DESCRIBE_STRUCT(Holder, (), (proxy))

}  // namespace quelt_test::proxy_records

namespace {

using namespace stored_form_test;
namespace data = quelt_core::storage::data;
using data::Proxy;
using data::ProxyScheme;
using data::ProxySelection;
using quelt_test::proxy_records::Holder;

const ProxySelection office = data::proxy_selection::Custom{"Office"};

TEST(ProxyStoredForm, YamlKeepsAllFiveKeysAndQuotesEmptyLogins) {
    const Proxy p{"Office", ProxyScheme::Socks5, "10.0.0.1:1080", "", ""};
    const auto yaml = codec::to_yaml(p).value();
    EXPECT_EQ(yaml, "name: Office\nscheme: Socks5\naddress: 10.0.0.1:1080\nusername: ''\npassword: ''\n");
    EXPECT_EQ(codec::from_yaml<Proxy>(yaml).value(), p);
    const auto ron = codec::to_ron_pretty(p).value();
    EXPECT_EQ(codec::from_ron<Proxy>(ron).value(), p);
}

TEST(ProxyStoredForm, MessagePackMapAndArrayForms) {
    const Proxy http{"a", ProxyScheme::Http, "h", "u", "p"};
    EXPECT_EQ(msgpack_hex(http),
              "85 a4 6e 61 6d 65 a1 61 a6 73 63 68 65 6d 65 a4 48 74 74 70 a7 61 64 64 72 65 73 73 a1 68 "
              "a8 75 73 65 72 6e 61 6d 65 a1 75 a8 70 61 73 73 77 6f 72 64 a1 70");
    Proxy socks = http;
    socks.scheme = ProxyScheme::Socks5;
    const auto array = msgpack_hex(socks, codec::MsgpackRecordForm::array);
    EXPECT_EQ(array, "95 a1 61 a6 53 6f 63 6b 73 35 a1 68 a1 75 a1 70");
    EXPECT_EQ(decode<Proxy>(E::msgpack, array).value(), socks);
}

TEST(ProxyStoredForm, DebugTextMasksThePassword) {
    const Proxy p{"a", ProxyScheme::Http, "h", "user", "probe-pass-7731"};
    const auto text = codec::debug_text(p);
    EXPECT_EQ(text.find("probe-pass-7731"), std::string::npos) << text;
    EXPECT_NE(text.find("***"), std::string::npos) << text;
}

const std::vector<std::string> schemes{"Http", "Socks5"};

const ReadCase<Proxy> proxy_cases[] = {
    {"yaml_missing_scheme_is_http", E::yaml, "name: a\naddress: h\nusername: ''\npassword: ''\n",
     Proxy{"a", ProxyScheme::Http, "h", "", ""}},
    {"yaml_unknown_key_skipped", E::yaml, "name: a\nnote: [1]\naddress: h\nusername: u\npassword: p\n",
     Proxy{"a", ProxyScheme::Http, "h", "u", "p"}},
    {"ron_with_type_name", E::ron, "Proxy(name: \"a\", scheme: Socks5, address: \"h\", username: \"\", password: \"\")",
     Proxy{"a", ProxyScheme::Socks5, "h", "", ""}},
    {"yaml_username_before_password", E::yaml, "name: a\naddress: h\n", {}, K::missing_field, "username"},
    {"yaml_lower_case_scheme", E::yaml, "name: a\nscheme: socks5\naddress: h\nusername: u\npassword: p\n", {},
     K::unknown_variant, "socks5", 0, schemes},
    {"msgpack_lower_case_scheme", E::msgpack, "81 a6 73 63 68 65 6d 65 a4 68 74 74 70", {}, K::unknown_variant,
     "http", 0, schemes},
    {"yaml_empty_value", E::yaml, "", {}, K::missing_field, "name"},
    {"yaml_plain_text", E::yaml, "Office", {}, K::invalid_type, "struct Proxy"},
    {"yaml_sequence", E::yaml, "- a\n", {}, K::invalid_type, "struct Proxy"},
    {"yaml_name_twice", E::yaml, "name: a\nname: a\n", {}, K::duplicate_field, "name"},
    {"ron_missing_address", E::ron, "(name: \"a\", username: \"\", password: \"\")", {}, K::missing_field, "address"},
    {"ron_other_record_name", E::ron, "Route(name: \"a\", address: \"h\", username: \"\", password: \"\")", {},
     K::syntax, "Expected struct `Proxy`"},
    {"ron_missing_password", E::ron, "(name: \"a\", scheme: Http, address: \"h\", username: \"u\")", {},
     K::missing_field, "password"},
    {"ron_without_scheme_is_http", E::ron, "(password: \"p\", name: \"a\", address: \"h\", username: \"u\")",
     Proxy{"a", ProxyScheme::Http, "h", "u", "p"}},
    {"ron_unknown_scheme", E::ron, "(name: \"a\", scheme: Socks4, address: \"h\", username: \"\", password: \"\")",
     {}, K::unknown_variant, "Socks4", 0, schemes},
    {"ron_extra_field_skipped", E::ron,
     "(name: \"a\", port: (1, [2]), address: \"h\", username: \"\", password: \"\", scheme: Socks5)",
     Proxy{"a", ProxyScheme::Socks5, "h", "", ""}},
    {"ron_scheme_twice", E::ron, "(name: \"a\", scheme: Http, scheme: Http, address: \"h\")", {},
     K::duplicate_field, "scheme"},
};

class ReadProxy : public ::testing::TestWithParam<ReadCase<Proxy>> {};
TEST_P(ReadProxy, MatchesTable) { expect_read(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Cases, ReadProxy, ::testing::ValuesIn(proxy_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ProxySelectionStoredForm, WritesTheTaggedRecord) {
    EXPECT_EQ(msgpack_hex(ProxySelection{}), "81 a4 6b 69 6e 64 a4 61 75 74 6f");
    EXPECT_EQ(msgpack_hex(office),
              "82 a4 6b 69 6e 64 a6 63 75 73 74 6f 6d a4 6e 61 6d 65 a6 4f 66 66 69 63 65");
    EXPECT_EQ(msgpack_hex(ProxySelection{data::proxy_selection::Builtin{}}, codec::MsgpackRecordForm::array),
              "91 a7 62 75 69 6c 74 69 6e");
    EXPECT_EQ(msgpack_hex(office, codec::MsgpackRecordForm::array), "92 a6 63 75 73 74 6f 6d a6 4f 66 66 69 63 65");
    EXPECT_EQ(codec::to_yaml(Holder{office}).value(), "proxy:\n  kind: custom\n  name: Office\n");
    EXPECT_EQ(codec::to_yaml(Holder{data::proxy_selection::Direct{}}).value(), "proxy:\n  kind: direct\n");
    EXPECT_EQ(codec::to_ron_compact(office).value(), "(kind:\"custom\",name:\"Office\")");
}

TEST(ProxySelectionStoredForm, EveryChoiceReadsBackInEveryEncoding) {
    for (const ProxySelection& choice : {ProxySelection{}, ProxySelection{data::proxy_selection::Direct{}},
                                         ProxySelection{data::proxy_selection::Builtin{}}, office,
                                         // Names that read as something else unless quoted.
                                         ProxySelection{data::proxy_selection::Custom{"null"}},
                                         ProxySelection{data::proxy_selection::Custom{"5"}},
                                         ProxySelection{data::proxy_selection::Custom{""}},
                                         ProxySelection{data::proxy_selection::Custom{"auto"}}}) {
        const Holder h{choice};
        EXPECT_EQ(codec::from_yaml<Holder>(codec::to_yaml(h).value()).value(), h);
        EXPECT_EQ(codec::from_ron<Holder>(codec::to_ron_pretty(h).value()).value(), h);
        for (const auto form : {codec::MsgpackRecordForm::map, codec::MsgpackRecordForm::array})
            EXPECT_EQ(decode<Holder>(E::msgpack, msgpack_hex(h, form)).value(), h);
    }
}

// A connection's proxy choice in RON, inside the record that holds it.
TEST(ProxySelectionStoredForm, RonWritesTheLowerCaseKind) {
    const std::pair<ProxySelection, std::string_view> cases[] = {
        {ProxySelection{data::proxy_selection::Builtin{}}, "(\r\n    proxy: (\r\n        kind: \"builtin\",\r\n    ),\r\n)"},
        {ProxySelection{data::proxy_selection::Direct{}}, "(\r\n    proxy: (\r\n        kind: \"direct\",\r\n    ),\r\n)"},
        {ProxySelection{data::proxy_selection::Custom{"P1"}},
         "(\r\n    proxy: (\r\n        kind: \"custom\",\r\n        name: \"P1\",\r\n    ),\r\n)"},
    };
    for (const auto& [choice, ron] : cases) EXPECT_EQ(codec::to_ron_pretty(Holder{choice}).value(), ron);
}

const ProxySelection auto_choice{};
const ProxySelection direct_choice{data::proxy_selection::Direct{}};
constexpr std::string_view compat = "data did not match any variant of untagged enum Compat";

const ReadCase<Holder> selection_cases[] = {
    {"yaml_bare_name_is_custom", E::yaml, "proxy: Office\n", Holder{office}},
    {"yaml_bare_auto_is_a_proxy_named_auto", E::yaml, "proxy: auto\n",
     Holder{data::proxy_selection::Custom{"auto"}}},
    {"yaml_quoted_number_is_a_name", E::yaml, "proxy: '5'\n", Holder{data::proxy_selection::Custom{"5"}}},
    {"yaml_empty_is_auto", E::yaml, "proxy:\n", Holder{auto_choice}},
    {"yaml_tilde_is_auto", E::yaml, "proxy: ~\n", Holder{auto_choice}},
    {"yaml_null_word_is_auto", E::yaml, "proxy: NULL\n", Holder{auto_choice}},
    {"yaml_empty_quoted_is_custom_unnamed", E::yaml, "proxy: ''\n", Holder{data::proxy_selection::Custom{""}}},
    {"yaml_builtin_ignores_name", E::yaml, "proxy: {kind: builtin, name: P1}\n",
     Holder{data::proxy_selection::Builtin{}}},
    {"yaml_custom_with_further_key", E::yaml, "proxy:\n  kind: custom\n  name: P1\n  via: x\n",
     Holder{data::proxy_selection::Custom{"P1"}}},
    {"yaml_direct_ignores_other_keys", E::yaml, "proxy: {kind: direct, name: [1, 2], port: 3}\n",
     Holder{direct_choice}},
    {"yaml_custom_skips_other_keys", E::yaml, "proxy: {note: x, name: Office, kind: custom}\n", Holder{office}},
    {"yaml_alias_followed", E::yaml, "a: &p {kind: custom, name: Office}\nproxy: *p\n", Holder{office}},
    {"ron_named_record", E::ron, "(proxy: ProxySelection(kind: \"direct\"))", Holder{direct_choice}},
    {"msgpack_nil_is_auto", E::msgpack, "81 a5 70 72 6f 78 79 c0", Holder{auto_choice}},
    {"msgpack_bare_name", E::msgpack, "81 a5 70 72 6f 78 79 a6 4f 66 66 69 63 65", Holder{office}},
    {"yaml_capitalised_kind", E::yaml, "proxy: {kind: Auto}\n", {}, K::custom, compat},
    {"yaml_unknown_kind", E::yaml, "proxy: {kind: socks}\n", {}, K::custom, compat},
    {"yaml_no_kind", E::yaml, "proxy: {name: Office}\n", {}, K::custom, compat},
    {"yaml_custom_without_name", E::yaml, "proxy: {kind: custom}\n", {}, K::custom, compat},
    {"yaml_custom_name_not_text", E::yaml, "proxy: {kind: custom, name: [a]}\n", {}, K::custom, compat},
    {"yaml_kind_twice", E::yaml, "proxy: {kind: auto, kind: auto}\n", {}, K::custom, compat},
    {"yaml_plain_number", E::yaml, "proxy: 5\n", {}, K::custom, compat},
    {"yaml_boolean", E::yaml, "proxy: true\n", {}, K::custom, compat},
    {"yaml_sequence_custom", E::yaml, "proxy: [custom, Office]\n", Holder{office}},
    {"yaml_sequence_auto", E::yaml, "proxy: [auto]\n", Holder{auto_choice}},
    {"yaml_sequence_number_kind", E::yaml, "proxy: [1]\n", Holder{direct_choice}},
    {"yaml_sequence_auto_and_more", E::yaml, "proxy: [auto, Office]\n", {}, K::custom, compat},
    {"yaml_sequence_custom_and_more", E::yaml, "proxy: [custom, Office, x]\n", {}, K::custom, compat},
    {"yaml_sequence_custom_alone", E::yaml, "proxy: [custom]\n", {}, K::custom, compat},
    {"yaml_sequence_empty", E::yaml, "proxy: []\n", {}, K::custom, compat},
    {"yaml_kind_number", E::yaml, "proxy: {kind: 3, name: P1}\n", Holder{data::proxy_selection::Custom{"P1"}}},
    {"yaml_kind_number_beyond", E::yaml, "proxy: {kind: 4}\n", {}, K::custom, compat},
    {"yaml_kind_quoted_number", E::yaml, "proxy: {kind: '1'}\n", {}, K::custom, compat},
    {"yaml_custom_null_name", E::yaml, "proxy: {kind: custom, name: ~}\n", {}, K::custom, compat},
    {"yaml_custom_number_name", E::yaml, "proxy: {kind: custom, name: 5}\n", {}, K::custom, compat},
    {"msgpack_kind_number", E::msgpack, "81 a5 70 72 6f 78 79 82 a4 6b 69 6e 64 03 a4 6e 61 6d 65 a2 50 31",
     Holder{data::proxy_selection::Custom{"P1"}}},
    {"yaml_tagged", E::yaml, "proxy: !Custom {name: Office}\n", {}, K::custom, compat},
    {"ron_wrong_type_name", E::ron, "(proxy: Route(kind: \"auto\"))", {}, K::custom, compat},
    {"msgpack_integer", E::msgpack, "81 a5 70 72 6f 78 79 05", {}, K::custom, compat},
};

class ReadProxySelection : public ::testing::TestWithParam<ReadCase<Holder>> {};
TEST_P(ReadProxySelection, MatchesTable) { expect_read(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Cases, ReadProxySelection, ::testing::ValuesIn(selection_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ProxySelectionStoredForm, MismatchIsTheOnlyMessage) {
    const auto r = codec::from_yaml<Holder>("proxy: {kind: Auto}\n");
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message_text(), compat);
}

TEST(ProxySelectionStoredForm, KindMatchingIsExact) {
    EXPECT_EQ(data::match_proxy_selection_kind("auto"), 0u);
    EXPECT_EQ(data::match_proxy_selection_kind("direct"), 1u);
    EXPECT_EQ(data::match_proxy_selection_kind("builtin"), 2u);
    EXPECT_EQ(data::match_proxy_selection_kind("custom"), 3u);
    for (const auto name : {"Auto", "CUSTOM", " auto", ""})
        EXPECT_FALSE(data::match_proxy_selection_kind(name)) << name;
}

// A key folder of the test's own.
class ProxyPasswords : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = std::filesystem::temp_directory_path() /
                ("quelt_proxy_passwords_" +
                 std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
                 std::to_string(::getpid()));
        std::filesystem::remove_all(root_);
        if (const char* old = std::getenv("XDG_CONFIG_HOME")) old_ = old;
        ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    }
    void TearDown() override {
        if (old_)
            ::setenv("XDG_CONFIG_HOME", old_->c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
        std::filesystem::remove_all(root_);
    }
    std::filesystem::path root_;
    std::optional<std::string> old_;
};

TEST_F(ProxyPasswords, SealedOnceAndUnsealedWhereTheKeyIs) {
    const auto foreign = quelt_platform::protect("probe-foreign", root_ / "other-machine").value();
    std::vector<Proxy> proxies{{"home", ProxyScheme::Http, "h", "u", "probe-pass"},
                               {"open", ProxyScheme::Socks5, "s", "", ""},
                               {"copied", ProxyScheme::Http, "c", "u", foreign}};
    ASSERT_TRUE(data::protect_proxy_passwords(proxies));
    EXPECT_TRUE(proxies[0].password.starts_with("qtp1:"));
    EXPECT_EQ(proxies[1].password, "");
    EXPECT_EQ(proxies[2].password, foreign);  // never sealed twice
    const auto stored = codec::to_yaml(proxies).value();
    EXPECT_EQ(stored.find("probe-pass"), std::string::npos) << stored;

    auto back = codec::from_yaml<std::vector<Proxy>>(stored).value();
    EXPECT_EQ(data::unprotect_proxy_passwords(back), std::vector<std::string>{"copied"});
    EXPECT_EQ(back[0].password, "probe-pass");
    EXPECT_EQ(back[2].password, foreign);  // kept for the next save
}

}  // namespace
