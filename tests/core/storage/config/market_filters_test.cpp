#include "core/storage/config/market_filters.h"

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/exchanges/types/stored_form_test_support.h"

namespace {

using namespace stored_form_test;
using quelt_core::exchanges::types::ExchangeName;
using quelt_core::storage::config::DensityEventKind;
using quelt_core::storage::config::DensityStatus;
using quelt_core::storage::config::FilterMark;
using quelt_core::storage::config::MarketFilters;
using quelt_core::storage::config::Scope;
using quelt_core::storage::config::SectionFilter;
using quelt_core::storage::config::Side;
using Form = codec::MsgpackRecordForm;

std::string s(std::string_view text) { return to_hex(codec::to_msgpack(std::string(text)).value()); }

SectionFilter marked(std::string avg_multiplier) {
    SectionFilter f;
    f.side_marks = {{Side::Bid, FilterMark::Include}, {Side::Ask, FilterMark::Exclude}};
    f.status_marks = {{DensityStatus::Reduced, FilterMark::Include}, {DensityStatus::Reduced, FilterMark::Neutral}};
    f.event_marks = {{DensityEventKind::Reappeared, FilterMark::Exclude}};
    f.min_initial = "750";
    f.max_distance = "0.5";
    f.avg_multiplier = std::move(avg_multiplier);
    return f;
}

Scope binance_only() {
    Scope scope;
    scope.per_exchange[ExchangeName::Binance] = {};
    return scope;
}

Scope three_venues() {
    Scope scope;
    scope.all.spot = marked("2");
    scope.per_exchange[ExchangeName::Xt] = {marked("3"), {}};
    scope.per_exchange[ExchangeName::Binance] = {{}, marked("4")};
    scope.per_exchange[ExchangeName::Okx] = {};
    return scope;
}

TEST(MarketFiltersStoredForm, DefaultSectionIsEmptyWithMultiplierOne) {
    const SectionFilter f;
    EXPECT_TRUE(f.side_marks.empty() && f.status_marks.empty() && f.event_marks.empty());
    EXPECT_EQ(f.min_initial, "");
    EXPECT_EQ(f.max_lifetime, "");
    EXPECT_EQ(f.avg_multiplier, "1");
}

TEST(MarketFiltersStoredForm, ScopeWithOneVenueInMapForm) {
    const auto hex = msgpack_hex(binance_only());
    EXPECT_TRUE(hex.starts_with("82 a3 61 6c 6c 82 a7 66 75 74 75 72 65 73")) << hex;
    EXPECT_NE(hex.find("ac 70 65 72 5f 65 78 63 68 61 6e 67 65 81 a7 42 69 6e 61 6e 63 65 82"), std::string::npos)
        << hex;
    EXPECT_TRUE(msgpack_hex(MarketFilters{}, Form::array).starts_with("92 dc 00 10 90 90 90")) << hex;
}

TEST(MarketFiltersStoredForm, MarkPairsAreTwoElementArrays) {
    // reduced with include: 92, the str "reduced", then the mark.
    EXPECT_EQ(msgpack_hex(std::pair{DensityStatus::Reduced, FilterMark::Include}),
              "92 a7 72 65 64 75 63 65 64 a7 69 6e 63 6c 75 64 65");
    SectionFilter f;
    f.status_marks = {{DensityStatus::Alive, FilterMark::Neutral}, {DensityStatus::Dead, FilterMark::Exclude}};
    const auto hex = msgpack_hex(f);
    EXPECT_NE(hex.find(s("status_marks") + " 92 92 " + s("alive") + " " + s("neutral") + " 92 " + s("dead") + " " +
                       s("exclude")),
              std::string::npos)
        << hex;
}

TEST(MarketFiltersStoredForm, ReadsBackInEveryEncoding) {
    for (const auto& scope : {Scope{}, binance_only(), three_venues()}) {
        const auto yaml = codec::to_yaml(scope).value();
        EXPECT_EQ(codec::from_yaml<Scope>(yaml).value(), scope) << yaml;
        const auto ron = codec::to_ron_pretty(scope).value();
        EXPECT_EQ(codec::from_ron<Scope>(ron).value(), scope) << ron;
        for (const auto form : {Form::map, Form::array})
            EXPECT_EQ(codec::from_msgpack<Scope>(codec::to_msgpack(scope, {.record_form = form}).value()).value(),
                      scope);
    }
}

TEST(MarketFiltersStoredForm, RonKeysVenuesByBareIdentifier) {
    const auto ron = codec::to_ron_pretty(binance_only()).value();
    EXPECT_NE(ron.find("\r\n    per_exchange: {\r\n        Binance: (\r\n"), std::string::npos) << ron;
    const auto yaml = codec::to_yaml(binance_only()).value();
    EXPECT_NE(yaml.find("per_exchange:\n  Binance:\n"), std::string::npos) << yaml;
}

const std::vector<std::string> venue_names{
    "Alor",   "Aster",       "Binance", "BingX",   "Bitget", "Bitmart", "Bitrue", "Bitunix", "Blofin",
    "Bybit",  "Coinex",      "EdgeX",   "Gate",    "Hotcoin", "Hyperliquid", "Kucoin", "Lighter", "Mexc",
    "Okx",    "Phemex",      "Polymarket", "Reya", "Toobit", "Xpbee",  "Xt"};

Scope with_binance_multiplier(std::string m) {
    Scope scope;
    scope.per_exchange[ExchangeName::Binance].spot.avg_multiplier = std::move(m);
    return scope;
}

const std::string array_three = "93 80 80 80";

const ReadCase<Scope> scope_cases[] = {
    {"yaml_empty_document", E::yaml, "", Scope{}},
    {"yaml_empty_mapping", E::yaml, "{}", Scope{}},
    {"yaml_empty_value_all", E::yaml, "all:\nper_exchange:\n", Scope{}},
    {"msgpack_empty_map", E::msgpack, "80", Scope{}},
    {"msgpack_empty_array", E::msgpack, "90", Scope{}},
    {"yaml_per_exchange_only", E::yaml, "per_exchange:\n  Binance: {}\n", binance_only()},
    {"yaml_venue_twice_later_wins", E::yaml,
     "per_exchange:\n  Binance:\n    spot:\n      avg_multiplier: '2'\n  Binance:\n    spot:\n      avg_multiplier: '3'\n",
     with_binance_multiplier("3")},
    {"yaml_venue_lower_case", E::yaml, "per_exchange:\n  binance: {}\n", {}, K::unknown_variant, "binance", 0,
     venue_names},
    {"yaml_null", E::yaml, "null", {}, K::invalid_type, "struct Scope"},
    {"yaml_all_null", E::yaml, "all: ~\n", {}, K::invalid_type, "struct MarketFilters"},
    {"yaml_per_exchange_twice", E::yaml, "per_exchange: {}\nper_exchange: {}\n", {}, K::duplicate_field,
     "per_exchange"},
    {"msgpack_array_too_long", E::msgpack, array_three, {}, K::length_mismatch, "", 2},
    {"ron_per_exchange", E::ron, "(per_exchange: {Binance: ()})", binance_only()},
    {"ron_per_exchange_twice", E::ron, "(per_exchange: {}, per_exchange: {})", {}, K::duplicate_field, "per_exchange"},
    {"ron_named", E::ron, "Scope(all: MarketFilters())", Scope{}},
    {"ron_name_and_empty_parentheses", E::ron, "Scope()", Scope{}},
    {"ron_venue_with_spot_only", E::ron, "(per_exchange: {Binance: MarketFilters(spot: (avg_multiplier: \"2\"))})",
     with_binance_multiplier("2")},
    {"ron_venue_twice_later_wins", E::ron,
     "(per_exchange: {Binance: (spot: (avg_multiplier: \"2\")), Binance: (spot: (avg_multiplier: \"3\"))})",
     with_binance_multiplier("3")},
    {"ron_capitalised_field_skipped", E::ron, "(All: (spot: (avg_multiplier: \"2\")))", Scope{}},
    {"ron_other_name", E::ron, "Filters()", {}, K::syntax, "Scope"},
    {"ron_brackets", E::ron, "[]", {}, K::syntax, "Expected opening `(` for struct `Scope`"},
    {"msgpack_signed_key", E::msgpack, "81 ff 80", {}, K::invalid_type, "field identifier"},
    {"msgpack_nil", E::msgpack, "c0", {}, K::invalid_type, "struct Scope"},
};

class ReadScope : public ::testing::TestWithParam<ReadCase<Scope>> {};
TEST_P(ReadScope, MatchesTable) { expect_read(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Cases, ReadScope, ::testing::ValuesIn(scope_cases),
                         [](const auto& info) { return std::string(info.param.name); });

MarketFilters futures_multiplier(std::string m) {
    MarketFilters f;
    f.futures.avg_multiplier = std::move(m);
    return f;
}

const std::string mf_short_array = "91 81 " + s("avg_multiplier") + " " + s("5");

MarketFilters spot_multiplier(std::string m) {
    MarketFilters f;
    f.spot.avg_multiplier = std::move(m);
    return f;
}

const std::string mf_position_key = "81 01 81 " + s("avg_multiplier") + " " + s("5");

const ReadCase<MarketFilters> market_filters_cases[] = {
    {"msgpack_position_key_sets_spot", E::msgpack, mf_position_key, spot_multiplier("5")},
    {"msgpack_position_beyond_skipped", E::msgpack, "81 02 c3", MarketFilters{}},
    {"msgpack_text", E::msgpack, "a1 78", {}, K::invalid_type, "struct MarketFilters"},
    {"ron_other_name", E::ron, "Scope()", {}, K::syntax, "MarketFilters"},
    {"ron_brackets", E::ron, "[]", {}, K::syntax, "Expected opening `(` for struct `MarketFilters`"},
    {"yaml_extra_key_dropped", E::yaml, "margin: 3\nfutures:\n  avg_multiplier: '5'\n", futures_multiplier("5")},
    {"yaml_futures_twice", E::yaml, "futures: {}\nfutures: {}\n", {}, K::duplicate_field, "futures"},
    {"yaml_bound_as_plain_number", E::yaml, "futures:\n  avg_multiplier: 5\n", futures_multiplier("5")},
    {"msgpack_short_array_defaults_spot", E::msgpack, mf_short_array, futures_multiplier("5")},
    {"yaml_empty_mark_list", E::yaml, "futures:\n  side_marks:\n  avg_multiplier: '5'\n", futures_multiplier("5")},
    {"yaml_pair_too_short", E::yaml, "spot:\n  side_marks: [[bid]]\n", {}, K::invalid_length, "a tuple of size 2", 1},
    {"yaml_mark_in_capitals", E::yaml, "spot:\n  side_marks: [[Bid, include]]\n", {}, K::unknown_variant, "Bid"},
};

class ReadMarketFilters : public ::testing::TestWithParam<ReadCase<MarketFilters>> {};
TEST_P(ReadMarketFilters, MatchesTable) { expect_read(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Cases, ReadMarketFilters, ::testing::ValuesIn(market_filters_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReadScope, ErrorTextsNameTheTypes) {
    EXPECT_EQ(codec::from_ron<Scope>("(per_exchange: {}, per_exchange: {})").error().message_text(),
              "Unexpected duplicate field named `per_exchange` in `Scope`");
    EXPECT_EQ(codec::from_yaml<Scope>("null").error().message_text(),
              "invalid type: unit value, expected struct Scope");
}

// Every level of nesting inside a filter counts against the reader's limit,
// also inside a value that is skipped, so a hostile file cannot exhaust the
// stack; a depth well inside the limit still reads.
TEST(ReadScope, NestingBeyondTheLimitFailsTheFile) {
    const auto nested = [](int depth) {
        return "(all: (spot: (unknown: " + std::string(depth, '[') + std::string(depth, ']') + ")))";
    };
    EXPECT_TRUE(codec::from_ron<Scope>(nested(100)));
    const auto deep = codec::from_ron<Scope>(nested(200));
    ASSERT_FALSE(deep);
    EXPECT_NE(deep.error().message_text().find("recursion limit"), std::string::npos) << deep.error().message_text();
    const auto deep_mf = codec::from_ron<MarketFilters>("(futures: (x: " + std::string(200, '(') + std::string(200, ')') + "))");
    ASSERT_FALSE(deep_mf);
    EXPECT_NE(deep_mf.error().message_text().find("recursion limit"), std::string::npos);
}

}  // namespace
