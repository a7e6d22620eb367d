// tests/core/codec/ron_codec_test.cpp
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "core/codec/record_fixtures.h"
#include "core/codec/ron.h"

namespace {

using namespace quelt_test::records;
using quelt_core::codec::from_ron;
using quelt_core::codec::to_ron_compact;
using quelt_core::codec::to_ron_pretty;
using quelt_core::util::Decimal;

enum class Only { One };
BOOST_DESCRIBE_ENUM(Only, One)

struct Preset {
    SymbolPair pair;
    std::vector<ValueOrRange> values;
    std::optional<std::string> note;
    std::map<Market, double> weights;
    Proxy proxy;
    bool operator==(const Preset&) const = default;
};
BOOST_DESCRIBE_STRUCT(Preset, (), (pair, values, note, weights, proxy))

struct Numbers {
    std::uint8_t u8 = 0;
    std::int32_t i32 = 0;
    std::uint64_t u64 = 0;
    double f64 = 0;
    bool flag = false;
    bool operator==(const Numbers&) const = default;
};
BOOST_DESCRIBE_STRUCT(Numbers, (), (u8, i32, u64, f64, flag))

struct Holder {
    Only only{};
    MarketType market{};
    bool operator==(const Holder&) const = default;
};
BOOST_DESCRIBE_STRUCT(Holder, (), (only, market))

Preset sample_preset() {
    return Preset{
        .pair = {"BTC", "US\"DT"},
        .values = {value_or_range::Single{"10"}, value_or_range::Range{"1", "2.5"}},
        .note = std::nullopt,
        .weights = {{Market::Spot, 1.0}, {Market::Futures, 0.25}},
        .proxy = proxy::Custom{"eu", 8080},
    };
}

Snapshot sample_snapshot() {
    Snapshot s;
    s.pair = {"BTC", "USDT"};
    s.limit = Decimal::parse("-0.000123").value();
    s.presets = {value_or_range::Single{"10"}, value_or_range::Range{"1", "2.5"}};
    s.labels = {{MarketType::Spot, "line\nbreak \\ \"q\""}, {MarketType::Moex, ""}};
    s.venues = {{"main", Exchange{ExchangeName::Okx, MarketType::Forex}}};
    s.proxy = proxy::Custom{"p", std::nullopt};
    s.market = Market::Futures;
    s.ratio = 1e-7;
    s.scale = 0.1f;
    s.delta = -9007199254740993;
    s.rgb = {0, 255};
    s.grid = {{1, -2}, {}};
    return s;
}

TEST(RonPretty, WritesTheStoredLayoutByteForByte) {
    const auto text = to_ron_pretty(sample_preset());
    ASSERT_TRUE(text) << text.error().to_string();
    EXPECT_EQ(*text,
              "(\r\n"
              "    pair: (\r\n"
              "        base: \"BTC\",\r\n"
              "        quote: \"US\\\"DT\",\r\n"
              "    ),\r\n"
              "    values: [\r\n"
              "        Single(\"10\"),\r\n"
              "        Range(\"1\", \"2.5\"),\r\n"
              "    ],\r\n"
              "    note: None,\r\n"
              "    weights: {\r\n"
              "        spot: 1.0,\r\n"
              "        futures: 0.25,\r\n"
              "    },\r\n"
              "    proxy: Custom(\r\n"
              "        name: \"eu\",\r\n"
              "        port: Some(8080),\r\n"
              "    ),\r\n"
              ")");
}

TEST(RonCompact, WritesOneLineWithoutBlanks) {
    const auto text = to_ron_compact(sample_preset());
    ASSERT_TRUE(text);
    EXPECT_EQ(*text,
              "(pair:(base:\"BTC\",quote:\"US\\\"DT\"),values:[Single(\"10\"),Range(\"1\",\"2.5\")],note:None,"
              "weights:{spot:1.0,futures:0.25},proxy:Custom(name:\"eu\",port:Some(8080)))");
}

TEST(RonText, EscapesQuoteBackslashAndControlCharacters) {
    const auto text = to_ron_compact(std::string("a\"b\\c\nd\te\x01\x7f\xc3\xa9"));
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "\"a\\\"b\\\\c\\nd\\te\\u{1}\\u{7f}\xc3\xa9\"");
    EXPECT_EQ(from_ron<std::string>(*text).value(), "a\"b\\c\nd\te\x01\x7f\xc3\xa9");
}

TEST(RonFloat, KeepsADecimalPointAndReadsBackExactly) {
    for (const double v : {1.0, -0.5, 1e-7, 1e21, 0.1, 123456789.125}) {
        const auto text = to_ron_compact(v);
        ASSERT_TRUE(text);
        EXPECT_NE(text->find('.'), std::string::npos) << *text;
        EXPECT_EQ(from_ron<double>(*text).value(), v) << *text;
    }
    EXPECT_EQ(*to_ron_compact(std::numeric_limits<double>::infinity()), "inf");
    EXPECT_TRUE(std::isnan(from_ron<double>(*to_ron_compact(std::nan(""))).value()));
}

TEST(RonRoundTrip, NestedRecordReadsBackEqualInBothLayouts) {
    const Snapshot s = sample_snapshot();
    for (const auto& written : {to_ron_pretty(s), to_ron_compact(s)}) {
        ASSERT_TRUE(written);
        const auto back = from_ron<Snapshot>(*written);
        ASSERT_TRUE(back) << back.error().to_string() << "\n" << *written;
        EXPECT_EQ(*to_ron_compact(*back), *to_ron_compact(s));
        EXPECT_EQ(back->limit, s.limit);
        EXPECT_EQ(back->delta, s.delta);
        EXPECT_EQ(back->ratio, s.ratio);
        EXPECT_EQ(back->scale, s.scale);
    }
    const Preset p = sample_preset();
    EXPECT_EQ(from_ron<Preset>(*to_ron_pretty(p)).value(), p);
}

struct RonReadCase {
    std::string_view name;
    std::string_view input;
    std::string_view error;  // empty: reads as {"BTC", "USDT"}
};

constexpr RonReadCase pair_cases[] = {
    {"without_type_name", R"((base: "BTC", quote: "USDT"))", ""},
    {"with_type_name", R"(SymbolPair(base: "BTC", quote: "USDT"))", ""},
    {"wrong_type_name", R"(Pair(base: "BTC", quote: "USDT"))",
     "1:1: Expected struct `SymbolPair` but found `Pair`"},
    {"comments_trailing_comma_raw_string_escapes",
     "/* a /* nested */ comment */ (\n  // line\n  base: r#\"BTC\"#,\n  quote: \"\\u{55}S\\x44T\",\n)", ""},
    {"unknown_key_skipped_with_its_value", R"((note: [1, {"k": Some((x: 1.5e3))}], base: "BTC", quote: "USDT"))", ""},
    {"missing_field_names_first_missing", R"((note: 1))",
     "1:9: Unexpected missing field named `base` in `SymbolPair`"},
    {"duplicate_field_even_when_equal", R"((base: "BTC", base: "BTC", quote: "USDT"))",
     "1:15: Unexpected duplicate field named `base` in `SymbolPair`"},
    {"invalid_type", R"((base: 5, quote: "USDT"))",
     "1:8: Expected a string but found the unsigned integer `5` instead"},
    {"missing_opening_parenthesis", R"(base: "BTC", quote: "USDT"))",
     "1:1: Expected opening `(` for struct `SymbolPair`"},
    {"missing_closing_parenthesis", R"((base: "BTC", quote: "USDT")", "1:28: Expected closing `)`"},
    {"list_is_not_a_record", R"(["BTC", "USDT"])", "1:1: Expected opening `(` for struct `SymbolPair`"},
    {"trailing_text", R"((base: "BTC", quote: "USDT") x)", "1:30: Non-whitespace trailing characters"},
    {"unterminated_string", R"((base: "BTC)", "1:8: Expected end of string"},
    {"empty_input", "  ", "1:3: Unexpected end of RON"},
};

class RonReadsRecord : public ::testing::TestWithParam<RonReadCase> {};

TEST_P(RonReadsRecord, MatchesTable) {
    const auto& c = GetParam();
    const auto got = from_ron<SymbolPair>(c.input);
    ASSERT_EQ(got.has_value(), c.error.empty()) << (got ? "" : got.error().to_string());
    if (got)
        EXPECT_EQ(*got, (SymbolPair{"BTC", "USDT"}));
    else
        EXPECT_EQ(got.error().to_string(), c.error);
}

INSTANTIATE_TEST_SUITE_P(Ron, RonReadsRecord, ::testing::ValuesIn(pair_cases),
                         [](const auto& info) { return std::string(info.param.name); });

struct RonEnumCase {
    std::string_view name;
    std::string_view input;
    std::string_view error;
};

constexpr RonEnumCase enum_cases[] = {
    {"one_alternative", "(only: Two, market: Spot)",
     "1:8: Unexpected variant named `Two` in enum `Only`, expected `One` instead"},
    {"many_alternatives", "(only: One, market: spot)",
     "1:21: Unexpected variant named `spot` in enum `MarketType`, expected one of `Spot`, `Futures`, `Forex`, or "
     "`Moex` instead"},
    {"variant_with_content_where_unit_expected", "(only: One(1), market: Spot)",
     "1:8: Expected unit variant but found a newtype variant instead"},
    {"reads", "(only: One, market: Moex)", ""},
};

class RonReadsEnum : public ::testing::TestWithParam<RonEnumCase> {};

TEST_P(RonReadsEnum, MatchesTable) {
    const auto& c = GetParam();
    const auto got = from_ron<Holder>(c.input);
    ASSERT_EQ(got.has_value(), c.error.empty()) << (got ? "" : got.error().to_string());
    if (got) EXPECT_EQ(*got, (Holder{Only::One, MarketType::Moex}));
    else EXPECT_EQ(got.error().to_string(), c.error);
}

INSTANTIATE_TEST_SUITE_P(Ron, RonReadsEnum, ::testing::ValuesIn(enum_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RonVariants, ContentFormsAndTheirErrors) {
    using V = std::vector<ValueOrRange>;
    const auto ok = from_ron<V>(R"([Single("1"), Range("1", "2"), Range("3", "4",)])");
    ASSERT_TRUE(ok) << ok.error().to_string();
    EXPECT_EQ(*ok, (V{value_or_range::Single{"1"}, value_or_range::Range{"1", "2"},
                      value_or_range::Range{"3", "4"}}));

    EXPECT_EQ(from_ron<V>(R"([Ranged("1")])").error().to_string(),
              "1:2: Unexpected variant named `Ranged` in enum `ValueOrRange`, expected either `Single` or `Range` "
              "instead");
    EXPECT_EQ(from_ron<V>(R"([Range("1")])").error().to_string(),
              "1:11: Expected tuple variant ValueOrRange::Range with 2 elements but found one element instead");
    EXPECT_EQ(from_ron<V>(R"([Range()])").error().to_string(),
              "1:8: Expected tuple variant ValueOrRange::Range with 2 elements but found zero elements instead");
    EXPECT_EQ(from_ron<V>(R"([Range("1", "2", "3")])").error().to_string(),
              "1:18: Expected tuple variant ValueOrRange::Range with 2 elements but found 3 elements instead");
    EXPECT_EQ(from_ron<V>(R"([Single])").error().to_string(),
              "1:2: Expected newtype variant but found a unit variant instead");

    EXPECT_EQ(from_ron<Proxy>("Auto").value(), Proxy{proxy::Auto{}});
    EXPECT_EQ(from_ron<Proxy>(R"(Custom(name: "x", port: None))").value(), (Proxy{proxy::Custom{"x", std::nullopt}}));
    EXPECT_EQ(from_ron<Proxy>(R"(Custom(port: Some(1)))").error().to_string(),
              "1:21: Unexpected missing field named `name` in `Custom`");
}

TEST(RonNumbers, ReadsTheLiteralFormsAndRefusesOutOfRange) {
    const auto n = from_ron<Numbers>("(u8: 0xff, i32: -0b101, u64: 1_000_000, f64: -1.5e-3, flag: true)");
    ASSERT_TRUE(n) << n.error().to_string();
    EXPECT_EQ(*n, (Numbers{255, -5, 1000000, -1.5e-3, true}));
    EXPECT_EQ(from_ron<Numbers>("(u8: 256, i32: 0, u64: 0, f64: 0, flag: false)").error().to_string(),
              "1:6: Expected u8 but found the unsigned integer `256` instead");
    EXPECT_EQ(from_ron<Numbers>("(u8: 1, i32: 0, u64: -1, f64: 0, flag: false)").error().to_string(),
              "1:22: Expected u64 but found the signed integer `-1` instead");
    EXPECT_EQ(from_ron<Numbers>("(u8: 1, i32: 0, u64: 0, f64: 0, flag: 1)").error().to_string(),
              "1:39: Expected a boolean but found the unsigned integer `1` instead");
    EXPECT_EQ(from_ron<std::uint64_t>("18446744073709551616").error().to_string(), "1:1: Integer is out of range");
}

std::string nested_lists(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(RonNesting, LimitHoldsAlsoInsideSkippedValues) {
    // The record is one level, so 127 lists below it reach the limit exactly.
    EXPECT_TRUE(from_ron<SymbolPair>("(x: " + nested_lists(127) + R"(, base: "B", quote: "Q"))"));
    const auto deep = from_ron<SymbolPair>("(x: " + nested_lists(128) + R"(, base: "B", quote: "Q"))");
    ASSERT_FALSE(deep);
    EXPECT_EQ(deep.error().to_string(), "1:132: Exceeded recursion limit");
    // Far past the limit, the parser stops without exhausting the stack.
    EXPECT_FALSE(from_ron<SymbolPair>(std::string(1'000'000, '(')));
}

TEST(RonFuzz, MalformedAndTruncatedInputFailsCleanly) {
    const std::string valid = *to_ron_pretty(sample_snapshot());
    for (std::size_t n = 0; n < valid.size(); ++n) {
        const auto got = from_ron<Snapshot>(std::string_view(valid).substr(0, n));
        EXPECT_FALSE(got) << "prefix of " << n << " bytes read";
    }
    std::mt19937 rng(20240611);
    constexpr std::string_view alphabet = "()[]{}:,\"'#r/*\\ \n0123456789.-+exabSomeNn_";
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 3000; ++round) {
        std::string input = valid;
        const int edits = 1 + round % 8;
        for (int e = 0; e < edits; ++e) {
            const std::size_t at = std::uniform_int_distribution<std::size_t>(0, input.size() - 1)(rng);
            input[at] = round % 3 == 0 ? static_cast<char>(byte(rng)) : alphabet[pick(rng)];
        }
        (void)from_ron<Snapshot>(input);
        std::string noise(static_cast<std::size_t>(round % 200), ' ');
        for (char& c : noise) c = alphabet[pick(rng)];
        (void)from_ron<Snapshot>(noise);
    }
}

}  // namespace
