// tests/core/codec/yaml_codec_test.cpp
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <new>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "core/codec/record_fixtures.h"
#include "core/codec/json_reader.h"
#include "core/codec/msgpack.h"
#include "core/codec/ron.h"
#include "core/codec/utf8.h"
#include "core/codec/yaml.h"

namespace {

using namespace quelt_test::records;
using quelt_core::codec::from_ron;
using quelt_core::codec::from_yaml;
using quelt_core::codec::to_ron_compact;
using quelt_core::codec::to_ron_pretty;
using quelt_core::codec::to_yaml;
using quelt_core::util::Decimal;

struct Note {
    std::string text;
    bool operator==(const Note&) const = default;
};
BOOST_DESCRIBE_STRUCT(Note, (), (text))

struct Settings {
    Prefs prefs;
    bool operator==(const Settings&) const = default;
};
BOOST_DESCRIBE_STRUCT(Settings, (), (prefs))

struct PaneBox {
    Pane pane;
};
BOOST_DESCRIBE_STRUCT(PaneBox, (), (pane))

enum class Only { One };
BOOST_DESCRIBE_ENUM(Only, One)

// A newtype around an enumeration and a one-value tuple variant: the forms
// YAML cannot nest or lengthen.
namespace wrap {
struct Side {
    static constexpr auto variant_kind = VariantKind::newtype;
    MarketType value{};
};
BOOST_DESCRIBE_STRUCT(Side, (), (value))
struct Solo {
    static constexpr auto variant_kind = VariantKind::tuple;
    std::string only;
};
BOOST_DESCRIBE_STRUCT(Solo, (), (only))
}  // namespace wrap

struct Wrapped : std::variant<wrap::Side, wrap::Solo> {
    using variant::variant;
};

struct Tree {
    std::vector<Tree> children;
};
BOOST_DESCRIBE_STRUCT(Tree, (), (children))

Snapshot sample_snapshot() {
    Snapshot s;
    s.pair = {"BTC", "0.5"};
    s.limit = Decimal::parse("0.5").value();
    s.presets = {value_or_range::Single{"10"}, value_or_range::Range{"1", "yes"}};
    s.labels = {{MarketType::Spot, "two\nlines\n"}, {MarketType::Moex, ""}, {MarketType::Forex, "~"}};
    s.venues = {{"null", Exchange{ExchangeName::Okx, MarketType::Forex}}, {"a: b", {}}};
    s.proxy = proxy::Custom{"p", 8080};
    s.market = Market::Futures;
    s.ratio = 1e21;
    s.scale = -0.1f;
    s.delta = -42;
    s.rgb = {0, 255};
    s.grid = {{1, -2}, {}};
    return s;
}

TEST(YamlWriter, WritesBlockLayoutWithTagsAndNulls) {
    Snapshot s;
    s.pair = {"BTC", "USDT"};
    s.presets = {value_or_range::Single{"0.5"}, value_or_range::Range{"1", "2"}};
    s.proxy = proxy::Custom{"eu", std::nullopt};
    s.labels = {{MarketType::Futures, "x"}};
    s.grid = {{1}};
    EXPECT_EQ(to_yaml(s).value(),
              "pair:\n"
              "  base: BTC\n"
              "  quote: USDT\n"
              "limit: null\n"
              "absent: null\n"
              "presets:\n"
              "- !Single '0.5'\n"
              "- !Range\n"
              "  - '1'\n"
              "  - '2'\n"
              "labels:\n"
              "  Futures: x\n"
              "venues: {}\n"
              "proxy: !Custom\n"
              "  name: eu\n"
              "  port: null\n"
              "market: spot\n"
              "ratio: 0.0\n"
              "scale: 0.0\n"
              "delta: 0\n"
              "rgb:\n"
              "- 0\n"
              "- 0\n"
              "grid:\n"
              "- - 1\n");
}

struct QuotingCase {
    std::string_view name;
    std::string_view text;
    std::string_view written;  // the value after "text: "
};

constexpr QuotingCase quoting_cases[] = {
    {"plain_word", "BTCUSDT", "BTCUSDT"},
    {"plain_with_inner_blank", "two words", "two words"},
    {"decimal_text", "0.5", "'0.5'"},
    {"integer_text", "10", "'10'"},
    {"negative_exponent", "-1e-5", "'-1e-5'"},
    {"hex_text", "0x1F", "'0x1F'"},
    {"infinity_text", ".inf", "'.inf'"},
    {"empty", "", "''"},
    {"tilde", "~", "'~'"},
    {"null_lower", "null", "'null'"},
    {"null_capitalised", "Null", "'Null'"},
    {"true_upper", "TRUE", "'TRUE'"},
    {"yes", "yes", "'yes'"},
    {"no_capitalised", "No", "'No'"},
    {"on", "on", "'on'"},
    {"off_upper", "OFF", "'OFF'"},
    {"y", "y", "'y'"},
    {"n_upper", "N", "'N'"},
    {"mixed_case_word_stays_plain", "nULL", "nULL"},
    {"single_quote_doubled", "'a'", "'''a'''"},
    {"colon_blank", "a: b", "'a: b'"},
    {"comment_sign", "#x", "'#x'"},
    {"leading_blank", " x", "' x'"},
    {"dash_blank", "- x", "'- x'"},
    {"document_marker", "---", "'---'"},
    {"tab", "a\tb", "\"a\\tb\""},
    {"literal_block", "a\nb", "|-\n  a\n  b"},
    {"literal_block_one_line_end", "a\n b\n", "|\n  a\n   b"},
    {"literal_block_kept_line_ends", "a\n\n", "|+\n  a\n"},
    {"line_break_with_leading_blank", " a\nb", "\" a\\nb\""},
    {"carriage_return", "a\r\nb", "\"a\\r\\nb\""},
};

class YamlQuoting : public ::testing::TestWithParam<QuotingCase> {};

TEST_P(YamlQuoting, WritesTheFormAndReadsBackTheSameText) {
    const auto& c = GetParam();
    const Note note{std::string(c.text)};
    const auto written = to_yaml(note);
    ASSERT_TRUE(written);
    EXPECT_EQ(*written, "text: " + std::string(c.written) + "\n");
    const auto back = from_yaml<Note>(*written);
    ASSERT_TRUE(back) << back.error().to_string();
    EXPECT_EQ(back->text, c.text);
}

INSTANTIATE_TEST_SUITE_P(Yaml, YamlQuoting, ::testing::ValuesIn(quoting_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(YamlQuoting, RandomTextsReadBackUnchangedAsValuesAndKeys) {
    constexpr std::string_view pieces[] = {"a", "Z", "0", "9", ".", "-", "+", "e", " ", "  ", ":", "#", "'",
                                           "\"", "\\", "\n", "\t", "\r", "[", "]", "{", "}", ",", "&", "*",
                                           "!", "|", ">", "%", "@", "`", "?", "~", "\xc3\xa9", "\xe2\x80\xa8",
                                           "\x01", "null", "yes", "---", "..."};
    std::mt19937 rng(7);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
    for (int round = 0; round < 4000; ++round) {
        std::string text;
        for (int n = round % 7; n > 0; --n) text += pieces[pick(rng)];
        const std::map<std::string, Note> value{{text, Note{text}}};
        const auto written = to_yaml(value);
        ASSERT_TRUE(written);
        const auto back = from_yaml<std::map<std::string, Note>>(*written);
        ASSERT_TRUE(back) << back.error().to_string() << "\n" << *written;
        EXPECT_EQ(*back, value) << *written;
    }
}

// Every character the writer escapes, alone and between others, as a value
// and as a key: what is written reads back as the same valid UTF-8 text.
TEST(YamlQuoting, EveryEscapedCharacterReadsBackAsWritten) {
    std::vector<std::string> chars;
    for (int c = 0; c < 0x20; ++c) chars.emplace_back(1, static_cast<char>(c));
    for (const std::string_view c : {"\x7F", "\"", "\\", "\xC2\x85", "\xC2\xA0", "\xE2\x80\xA8", "\xE2\x80\xA9",
                                     "\xEF\xBB\xBF"})
        chars.emplace_back(c);
    for (const std::string& c : chars) {
        for (const std::string& text : {c, "a" + c + "b", c + c + " " + c}) {
            const std::map<std::string, Note> value{{text, Note{text}}};
            const auto written = to_yaml(value);
            ASSERT_TRUE(written);
            EXPECT_EQ(written->find("\\N"), std::string::npos) << *written;
            EXPECT_EQ(written->find("\\_"), std::string::npos) << *written;
            const auto back = from_yaml<std::map<std::string, Note>>(*written);
            ASSERT_TRUE(back) << back.error().to_string() << "\n" << *written;
            EXPECT_EQ(*back, value) << *written;
            EXPECT_TRUE(quelt_core::codec::is_valid_utf8(back->begin()->second.text)) << *written;
        }
    }
    EXPECT_EQ(to_yaml(Note{"a\xC2\x85" "b"}).value(), "text: \"a\\u0085b\"\n");
}

// Files written with the short escapes hold NEL and NBSP, not lone bytes.
TEST(YamlQuoting, ShortEscapesOfNextLineAndNoBreakSpaceReadAsTheirCharacters) {
    EXPECT_EQ(from_yaml<Note>("text: \"a\\Nb\\_c\\x85\"\n").value().text, "a\xC2\x85" "b\xC2\xA0" "c\xC2\x85");
    EXPECT_EQ(from_yaml<Note>("text: \"\xC3\xA9\\N\"\n").value().text, "\xC3\xA9\xC2\x85");
}

// The reader refuses a key on its line longer than 1,024 characters; such
// keys are written after "? " instead.
TEST(YamlQuoting, LongKeysReadBack) {
    const std::string plain(1100, 'k');
    const std::string quoted = std::string(300, '\x01') + "x";  // 1,200 characters once escaped
    const std::string short_enough(900, 'k');
    const std::map<std::string, int> value{{plain, 1}, {quoted, 2}, {short_enough, 3}, {"'" + plain, 4}};
    const auto written = to_yaml(value);
    ASSERT_TRUE(written);
    EXPECT_NE(written->find("? " + plain + "\n: 1\n"), std::string::npos);
    EXPECT_NE(written->find("\n" + short_enough + ": 3\n"), std::string::npos);
    const auto back = from_yaml<std::map<std::string, int>>(*written);
    ASSERT_TRUE(back) << back.error().to_string();
    EXPECT_EQ(*back, value);
}

struct Bound {
    ValueOrRange bound;
    std::vector<std::string> names;
    std::vector<Bound> nested;
    bool operator==(const Bound&) const = default;
};
BOOST_DESCRIBE_STRUCT(Bound, (), (bound, names, nested))

// A list under a key starts its dashes at the key's column, tagged or not,
// at any depth.
TEST(YamlWriter, ListsUnderAKeyStartAtTheKeysColumn) {
    const Bound value{value_or_range::Range{"1", "2"},
                      {"a"},
                      {Bound{value_or_range::Single{"3"}, {"b", "c"}, {}}}};
    const auto written = to_yaml(value);
    ASSERT_TRUE(written);
    EXPECT_EQ(*written,
              "bound: !Range\n"
              "- '1'\n"
              "- '2'\n"
              "names:\n"
              "- a\n"
              "nested:\n"
              "- bound: !Single '3'\n"
              "  names:\n"
              "  - b\n"
              "  - c\n"
              "  nested: []\n");
    const auto back = from_yaml<Bound>(*written);
    ASSERT_TRUE(back) << back.error().to_string();
    EXPECT_EQ(*back, value);
}

struct Key {
    std::string exchange;
    Market market{};
    auto operator<=>(const Key&) const = default;
};
BOOST_DESCRIBE_STRUCT(Key, (), (exchange, market))

TEST(ComplexKeys, RecordKeysReadBackInBothEncodings) {
    using Keyed = std::map<Key, std::vector<std::string>>;
    const Keyed value{{{"okx", Market::Spot}, {"a", "b"}}, {{"b: c", Market::Futures}, {}}};
    const auto yaml = to_yaml(value);
    ASSERT_TRUE(yaml);
    EXPECT_EQ(*yaml,
              "? exchange: 'b: c'\n"
              "  market: futures\n"
              ": []\n"
              "? exchange: okx\n"
              "  market: spot\n"
              ": - a\n"
              "  - b\n");
    const auto from_yaml_text = from_yaml<Keyed>(*yaml);
    ASSERT_TRUE(from_yaml_text) << from_yaml_text.error().to_string();
    EXPECT_EQ(*from_yaml_text, value);
    const auto ron = to_ron_pretty(value);
    ASSERT_TRUE(ron);
    const auto from_ron_text = from_ron<Keyed>(*ron);
    ASSERT_TRUE(from_ron_text) << from_ron_text.error().to_string();
    EXPECT_EQ(*from_ron_text, value);
}

TEST(YamlText, ReadsFromAnyScalar) {
    using Texts = std::vector<std::string>;
    EXPECT_EQ(from_yaml<Texts>("[10, true, 'q', \"d\", 1.5, plain text]").value(),
              (Texts{"10", "true", "q", "d", "1.5", "plain text"}));
    EXPECT_EQ(from_yaml<Note>("text: [1]").error().to_string(),
              "invalid type: sequence, expected a string at line 1 column 7");
}

}  // namespace

// Outside the unnamed namespace, so its rule declaration needs no body.
namespace yaml_tag_records {

struct Counters {
    std::uint64_t active = 0;
    std::int32_t delta = 0;
    std::uint8_t small = 0;
    double ratio = 0;
    bool on = false;
    std::string text;
    std::optional<std::string> note;
    bool operator==(const Counters&) const = default;
};
BOOST_DESCRIBE_STRUCT(Counters, (), (active, delta, small, ratio, on, text, note))
struct CountersRules {
    static constexpr bool all_defaults = true;
};
CountersRules codec_rules(const Counters*);

}  // namespace yaml_tag_records

namespace {

using yaml_tag_records::Counters;


// The core schema's tags fix how a scalar reads, quoted or not.
TEST(YamlTags, CoreSchemaTagsReadAsTheirType) {
    const auto got = from_yaml<Counters>(
        "active: !!int '3'\n"
        "delta: !!int \"-0x10\"\n"
        "small: !!int 7\n"
        "ratio: !!float '1.5'\n"
        "on: !!bool 'true'\n"
        "text: !!str 3\n"
        "note: !!str null\n");
    ASSERT_TRUE(got) << got.error().to_string();
    EXPECT_EQ(*got, (Counters{3, -16, 7, 1.5, true, "3", "null"}));
    EXPECT_EQ(from_yaml<Counters>("ratio: !!float 2\n").value().ratio, 2.0);
    EXPECT_EQ(from_yaml<Counters>("ratio: !!float '-1e3'\n").value().ratio, -1000.0);
    EXPECT_EQ(from_yaml<std::vector<std::uint64_t>>("- !!int '1'\n- !!int 2\n").value(),
              (std::vector<std::uint64_t>{1, 2}));

    struct Refused {
        std::string_view input;
        std::string_view error;
    };
    for (const auto& [input, error] : std::initializer_list<Refused>{
             {"active: !!str 3\n", "invalid type: string \"3\", expected u64 at line 1 column 9"},
             {"active: !!int 'x'\n", "invalid type: string \"x\", expected u64 at line 1 column 9"},
             {"active: !!int '-3'\n", "invalid value: integer `-3`, expected u64 at line 1 column 9"},
             {"small: !!int '300'\n", "invalid value: integer `300`, expected u8 at line 1 column 8"},
             {"on: !!str true\n", "invalid type: string \"true\", expected a boolean at line 1 column 5"},
             {"active: '3'\n", "invalid type: string \"3\", expected u64 at line 1 column 9"},
         }) {
        const auto r = from_yaml<Counters>(input);
        ASSERT_FALSE(r) << input;
        EXPECT_EQ(r.error().to_string(), error) << input;
    }
}

TEST(YamlRoundTrip, NestedRecordReadsBackEqual) {
    const Snapshot s = sample_snapshot();
    const auto written = to_yaml(s);
    ASSERT_TRUE(written);
    const auto back = from_yaml<Snapshot>(*written);
    ASSERT_TRUE(back) << back.error().to_string() << "\n" << *written;
    EXPECT_EQ(*to_ron_compact(*back), *to_ron_compact(s)) << *written;
    EXPECT_EQ(back->limit, s.limit);
    EXPECT_EQ(back->ratio, s.ratio);
    EXPECT_EQ(back->scale, s.scale);
}

TEST(CrossEncoding, RecordWrittenByEachWriterReadsBackEqualByEveryReader) {
    const Snapshot s = sample_snapshot();
    const std::string reference = *to_ron_compact(s);
    const auto via_yaml = from_yaml<Snapshot>(*to_yaml(s));
    const auto via_ron = from_ron<Snapshot>(*to_ron_pretty(s));
    ASSERT_TRUE(via_yaml && via_ron);
    EXPECT_EQ(*to_ron_compact(*from_ron<Snapshot>(*to_ron_pretty(*via_yaml))), reference);
    EXPECT_EQ(*to_ron_compact(*from_yaml<Snapshot>(*to_yaml(*via_ron))), reference);
}

struct YamlReadCase {
    std::string_view name;
    std::string_view input;
    std::string_view error;  // empty: reads
};

constexpr YamlReadCase settings_cases[] = {
    {"key_with_nothing_after_it_is_all_defaults", "prefs:\n", ""},
    {"empty_mapping_is_all_defaults", "prefs: {}\n", ""},
    {"tilde_is_not_a_record", "prefs: ~\n", "invalid type: unit value, expected struct Prefs at line 1 column 8"},
    {"null_is_not_a_record", "prefs: null\n", "invalid type: unit value, expected struct Prefs at line 1 column 8"},
    {"quoted_empty_is_not_a_record", "prefs: ''\n",
     "invalid type: string \"\", expected struct Prefs at line 1 column 8"},
    {"sequence_is_not_a_record", "prefs: [1]\n", "invalid type: sequence, expected struct Prefs at line 1 column 8"},
    {"empty_document_misses_required_key", "", "missing field `prefs` at line 1 column 1"},
    {"duplicate_key", "prefs:\n  volume: 5\n  volume: 5\n", "duplicate field `volume` at line 3 column 3"},
    {"unknown_keys_are_skipped", "old: {a: [1, {b: c}]}\nprefs: {volume: 5, theme: dark, extra: 1}\n", ""},
    {"more_than_one_document", "prefs:\n---\nprefs:\n",
     "deserializing from YAML containing more than one document is not supported"},
    {"malformed", "prefs: [1\n", "end of sequence flow not found at line 2 column 1"},
};

class YamlReadsSettings : public ::testing::TestWithParam<YamlReadCase> {};

TEST_P(YamlReadsSettings, MatchesTable) {
    const auto& c = GetParam();
    const auto got = from_yaml<Settings>(c.input);
    ASSERT_EQ(got.has_value(), c.error.empty()) << (got ? "" : got.error().to_string());
    if (got) EXPECT_EQ(*got, Settings{});
    else EXPECT_EQ(got.error().to_string(), c.error);
}

INSTANTIATE_TEST_SUITE_P(Yaml, YamlReadsSettings, ::testing::ValuesIn(settings_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(YamlRecord, KeyWithNothingAfterItMissesTheFirstRequiredField) {
    EXPECT_EQ(from_yaml<PaneBox>("pane:\n").error().to_string(), "missing field `symbol` at line 1 column 6");
    EXPECT_EQ(from_yaml<SymbolPair>("").error().to_string(), "missing field `base` at line 1 column 1");
    EXPECT_EQ(from_yaml<Pane>("depth: 3\n").error().to_string(), "missing field `symbol` at line 1 column 1");
}

}  // namespace

// Records whose rules read a YAML null as an empty mapping: one with a
// required field, one with defaults only. Outside the unnamed namespace, so
// their rule declarations need no body.
namespace yaml_null_records {

struct Waiting {
    std::string symbol;
    std::uint32_t depth = 20;
};
BOOST_DESCRIBE_STRUCT(Waiting, (), (symbol, depth))
struct WaitingRules {
    static constexpr std::array defaulted{std::string_view{"depth"}};
    static constexpr bool null_as_empty = true;
};
WaitingRules codec_rules(const Waiting*);

struct Widths {
    float first = 130;
    bool operator==(const Widths&) const = default;
};
BOOST_DESCRIBE_STRUCT(Widths, (), (first))
struct WidthsRules {
    static constexpr bool all_defaults = true;
    static constexpr bool null_as_empty = true;
};
WidthsRules codec_rules(const Widths*);

struct WaitingBox {
    Waiting waiting;
    Widths widths;
};
BOOST_DESCRIBE_STRUCT(WaitingBox, (), (waiting, widths))

}  // namespace yaml_null_records

namespace {

using namespace yaml_null_records;

constexpr YamlReadCase null_as_empty_cases[] = {
    {"tilde_misses_first_required_field", "waiting: ~\nwidths: ~\n", "missing field `symbol` at line 1 column 10"},
    {"null_misses_first_required_field", "waiting: null\n", "missing field `symbol` at line 1 column 10"},
    {"capitalised_null_too", "waiting: NULL\n", "missing field `symbol` at line 1 column 10"},
    {"nothing_after_key_as_before", "waiting:\n", "missing field `symbol` at line 1 column 9"},
    {"quoted_null_is_still_text", "waiting: 'null'\n",
     "invalid type: string \"null\", expected struct Waiting at line 1 column 10"},
    {"quoted_empty_is_still_text", "waiting: ''\n",
     "invalid type: string \"\", expected struct Waiting at line 1 column 10"},
    {"other_scalar_still_refused", "waiting: 0\n",
     "invalid type: integer `0`, expected struct Waiting at line 1 column 10"},
    {"defaults_only_record_reads_null_as_defaults", "waiting: {symbol: BTC}\nwidths: ~\n", ""},
};

class YamlNullAsEmpty : public ::testing::TestWithParam<YamlReadCase> {};

TEST_P(YamlNullAsEmpty, MatchesTable) {
    const auto& c = GetParam();
    const auto got = from_yaml<WaitingBox>(c.input);
    ASSERT_EQ(got.has_value(), c.error.empty()) << (got ? "" : got.error().to_string());
    if (got) {
        EXPECT_EQ(got->waiting.symbol, "BTC");
        EXPECT_EQ(got->waiting.depth, 20U);
        EXPECT_EQ(got->widths, Widths{});
    } else {
        EXPECT_EQ(got.error().to_string(), c.error);
    }
}

INSTANTIATE_TEST_SUITE_P(Yaml, YamlNullAsEmpty, ::testing::ValuesIn(null_as_empty_cases),
                         [](const auto& info) { return std::string(info.param.name); });

struct YamlEnumCase {
    std::string_view name;
    std::string_view input;
    std::string_view error;
};

constexpr YamlEnumCase enum_cases[] = {
    {"unit_and_content_variants", "[!Single '1', !Range ['1', '2']]", ""},
    {"two_alternatives", "[!Ranged ['1', '2']]",
     "unknown variant `Ranged`, expected `Single` or `Range` at line 1 column 2"},
    {"untagged_mapping", "[{Single: '1'}]",
     "invalid type: map, expected a YAML tag starting with '!' at line 1 column 2"},
    {"untagged_sequence", "[['1', '2']]",
     "invalid type: sequence, expected a YAML tag starting with '!' at line 1 column 2"},
    {"untagged_name_of_newtype", "[Single]", "invalid type: unit variant, expected newtype variant at line 1 column 2"},
    {"tuple_too_long", "[!Range ['1', '2', '3']]",
     "invalid length 3, expected sequence of 2 elements at line 1 column 2"},
    {"tuple_too_short", "[!Range ['1']]",
     "invalid length 1, expected tuple variant ValueOrRange::Range with 2 elements at line 1 column 2"},
};

class YamlReadsEnum : public ::testing::TestWithParam<YamlEnumCase> {};

TEST_P(YamlReadsEnum, MatchesTable) {
    const auto& c = GetParam();
    const auto got = from_yaml<std::vector<ValueOrRange>>(c.input);
    ASSERT_EQ(got.has_value(), c.error.empty()) << (got ? "" : got.error().to_string());
    if (got)
        EXPECT_EQ(*got, (std::vector<ValueOrRange>{value_or_range::Single{"1"}, value_or_range::Range{"1", "2"}}));
    else
        EXPECT_EQ(got.error().to_string(), c.error);
}

INSTANTIATE_TEST_SUITE_P(Yaml, YamlReadsEnum, ::testing::ValuesIn(enum_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(YamlEnum, UnitVariantsAndTheirAlternativesTexts) {
    using Markets = std::vector<MarketType>;
    EXPECT_EQ(from_yaml<Markets>("[Spot, 'Moex']").value(), (Markets{MarketType::Spot, MarketType::Moex}));
    EXPECT_EQ(from_yaml<Markets>("[spot]").error().to_string(),
              "unknown variant `spot`, expected one of `Spot`, `Futures`, `Forex`, `Moex` at line 1 column 2");
    EXPECT_EQ(from_yaml<std::vector<Only>>("- Two\n").error().to_string(),
              "unknown variant `Two`, expected `One` at line 1 column 3");
    EXPECT_EQ(from_yaml<Proxy>("Auto").value(), Proxy{proxy::Auto{}});
    EXPECT_EQ(from_yaml<Proxy>("!Custom\nname: x\nport: 1\n").value(), (Proxy{proxy::Custom{"x", 1}}));
}

TEST(YamlEnum, NestedEnumsInsideTaggedContentAreRefusedBothWays) {
    const auto written = to_yaml(Wrapped{wrap::Side{MarketType::Spot}});
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().to_string(), "serializing nested enums in YAML is not supported yet");
    EXPECT_EQ(from_yaml<Wrapped>("!Side Spot").error().to_string(),
              "deserializing nested enum in Wrapped::Side from YAML is not supported yet at line 1 column 1");
    EXPECT_EQ(from_yaml<Wrapped>("!Solo [a, b]").error().to_string(),
              "invalid length 2, expected sequence of 1 element at line 1 column 1");
    EXPECT_EQ(from_yaml<Wrapped>("!Solo [a]").value().index(), 1u);
}

TEST(YamlOptional, NullAndNothingAreAbsentAndAQuotedNullIsText) {
    using Opt = std::map<std::string, std::optional<std::string>>;
    const auto got = from_yaml<Opt>("a: ~\nb: null\nc:\nd: 'null'\n");
    ASSERT_TRUE(got) << got.error().to_string();
    EXPECT_EQ(*got, (Opt{{"a", std::nullopt}, {"b", std::nullopt}, {"c", std::nullopt}, {"d", "null"}}));
}

TEST(YamlAliases, AnAliasReadsAsItsAnchoredNode) {
    const auto got = from_yaml<std::map<std::string, SymbolPair>>(
        "first: &p {base: BTC, quote: USDT}\nsecond: *p\n");
    ASSERT_TRUE(got) << got.error().to_string();
    EXPECT_EQ(got->at("second"), (SymbolPair{"BTC", "USDT"}));
}

// Nine levels of ten aliases each: about a billion strings if expanded.
std::string billion_laughs() {
    std::string text = "a: &a [lol, lol, lol, lol, lol, lol, lol, lol, lol, lol]\n";
    for (char level = 'b'; level <= 'i'; ++level) {
        const char prev = static_cast<char>(level - 1);
        text += std::string(1, level) + ": &" + level + " [";
        for (int i = 0; i < 10; ++i) text += std::string(i ? ", *" : "*") + prev;
        text += "]\n";
    }
    return text;
}

template <int N>
struct Nested {
    using type = std::vector<typename Nested<N - 1>::type>;
};
template <>
struct Nested<0> {
    using type = std::string;
};

struct Laughs {
    Nested<1>::type a;
    Nested<2>::type b;
    Nested<3>::type c;
    Nested<4>::type d;
    Nested<5>::type e;
    Nested<6>::type f;
    Nested<7>::type g;
    Nested<8>::type h;
    Nested<9>::type i;
};
BOOST_DESCRIBE_STRUCT(Laughs, (), (a, b, c, d, e, f, g, h, i))

TEST(YamlAliases, ExponentialExpansionIsRefusedQuickly) {
    const std::string text = billion_laughs();
    const auto start = std::chrono::steady_clock::now();
    const auto read = from_yaml<Laughs>(text);
    ASSERT_FALSE(read);
    EXPECT_TRUE(read.error().to_string().starts_with("repetition limit exceeded at line ")) << read.error().to_string();
    // Skipped as unknown keys, the same aliases cost nothing.
    EXPECT_TRUE(from_yaml<Prefs>(text));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(YamlNesting, LimitHoldsThroughAliasesAndStopsSelfReference) {
    EXPECT_EQ(from_yaml<Tree>("children: &t [{children: *t}]\n").error().to_string(),
              "recursion limit exceeded at line 1 column 15");
    EXPECT_EQ(from_yaml<Prefs>("loop: &a [*a]\n").error().to_string(), "recursion limit exceeded at line 1 column 7");

    const auto lists = [](std::size_t n) { return std::string(n, '[') + std::string(n, ']'); };
    EXPECT_TRUE(from_yaml<Prefs>("x: " + lists(127) + "\n"));
    EXPECT_EQ(from_yaml<Prefs>("x: " + lists(128) + "\n").error().to_string(),
              "recursion limit exceeded at line 1 column 131");
    // Aliases stack depth the text itself does not show.
    const std::string deep = "a: &a " + lists(100) + "\nb: " + std::string(29, '[') + "*a" + std::string(29, ']');
    EXPECT_EQ(from_yaml<Prefs>(deep).error().message_text(), "recursion limit exceeded");
    // Far past the limit, the parser stops without exhausting the stack.
    EXPECT_EQ(from_yaml<Prefs>(std::string(100'000, '[')).error().message_text(), "recursion limit exceeded");
}

TEST(YamlFuzz, MalformedAndTruncatedInputFailsCleanly) {
    const std::string valid = *to_yaml(sample_snapshot());
    for (std::size_t n = 0; n < valid.size(); ++n) (void)from_yaml<Snapshot>(std::string_view(valid).substr(0, n));
    std::mt19937 rng(99);
    constexpr std::string_view alphabet = "-:[]{},&*!|>'\"#? \n\t~0.5aZ%@`\\";
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 2000; ++round) {
        std::string input = valid;
        for (int e = 0; e <= round % 6; ++e) {
            const std::size_t at = std::uniform_int_distribution<std::size_t>(0, input.size() - 1)(rng);
            input[at] = round % 3 == 0 ? static_cast<char>(byte(rng)) : alphabet[pick(rng)];
        }
        (void)from_yaml<Snapshot>(input);
        std::string noise(static_cast<std::size_t>(round % 120), ' ');
        for (char& c : noise) c = alphabet[pick(rng)];
        (void)from_yaml<Snapshot>(noise);
    }
}

// Stands for a value whose reading runs out of memory, as a stored list of
// hundreds of megabytes can.
struct Exhausting {
    int unused = 0;
};

}  // namespace

template <>
struct quelt_core::codec::Codec<Exhausting> {
    template <Reader R>
    static DecodeResult<void> read(R&, Exhausting&) {
        throw std::bad_alloc();
    }
};

namespace {

TEST(EveryReader, RunningOutOfMemoryIsAnErrorNotACrash) {
    using List = std::vector<Exhausting>;
    const auto yaml = from_yaml<List>("- 1\n");
    const auto ron = from_ron<List>("[1]");
    const auto msgpack = quelt_core::codec::from_msgpack<List>(std::string_view("\x91\x01", 2));
    const auto json = quelt_core::codec::from_json<List>("[1]");
    ASSERT_FALSE(yaml || ron || msgpack || json);
    EXPECT_EQ(yaml.error().to_string(), "out of memory at line 1 column 3");
    EXPECT_EQ(ron.error().to_string(), "1:2: out of memory");
    EXPECT_EQ(msgpack.error().message_text(), "out of memory");
    EXPECT_EQ(json.error().message_text(), "out of memory");
}

}  // namespace
