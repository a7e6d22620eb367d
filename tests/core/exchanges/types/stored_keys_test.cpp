#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/codec/debug_text.h"
#include "core/exchanges/types/exchange.h"
#include "core/exchanges/types/market.h"
#include "core/exchanges/types/symbol_pair.h"
#include "stored_form_test_support.h"

namespace {

using namespace stored_form_test;
using quelt_core::exchanges::types::Exchange;
using quelt_core::exchanges::types::ExchangeName;
using quelt_core::exchanges::types::Market;
using quelt_core::exchanges::types::MarketType;
using quelt_core::exchanges::types::SymbolPair;

template <class T>
std::string yaml_of(const T& value) {
    const auto text = codec::to_yaml(value);
    return text ? *text : "error: " + text.error().to_string();
}

template <class T>
std::string ron_of(const T& value) {
    const auto text = codec::to_ron_compact(value);
    return text ? *text : "error: " + text.error().to_string();
}

// The section is written lower case in every encoding, never as the market
// type's name.
TEST(MarketStoredForm, WritesLowerCaseNames) {
    EXPECT_EQ(msgpack_hex(Market::Spot), "a4 73 70 6f 74");
    EXPECT_EQ(msgpack_hex(Market::Futures), "a7 66 75 74 75 72 65 73");
    EXPECT_EQ(yaml_of(Market::Futures), "futures\n");
    EXPECT_EQ(ron_of(Market::Futures), "futures");
    EXPECT_EQ(yaml_of(std::vector{Market::Spot, Market::Futures}), "- spot\n- futures\n");
}

const std::vector<std::string> sections{"spot", "futures"};

const ReadCase<Market> market_cases[] = {
    {"yaml_futures", E::yaml, "futures", Market::Futures},
    {"ron_spot", E::ron, "spot", Market::Spot},
    {"msgpack_spot", E::msgpack, "a4 73 70 6f 74", Market::Spot},
    {"msgpack_index", E::msgpack, "01", Market::Futures},
    {"yaml_market_type_name", E::yaml, "Futures", {}, K::unknown_variant, "Futures", 0, sections},
    {"ron_market_type_name", E::ron, "Spot", {}, K::unknown_variant, "Spot", 0, sections},
    {"msgpack_market_type_name", E::msgpack, "a4 53 70 6f 74", {}, K::unknown_variant, "Spot", 0, sections},
    {"msgpack_index_past_end", E::msgpack, "02", {}, K::invalid_value, "variant index 0 <= i < 2"},
};

class ReadMarket : public ::testing::TestWithParam<ReadCase<Market>> {};
TEST_P(ReadMarket, MatchesTable) { expect_read(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Cases, ReadMarket, ::testing::ValuesIn(market_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MarketStoredForm, ErrorTextsNameTheEnumeration) {
    EXPECT_EQ(codec::from_yaml<Market>("Spot").error().to_string(),
              "unknown variant `Spot`, expected `spot` or `futures` at line 1 column 1");
    const auto ron = codec::from_ron<Market>("Spot").error().to_string();
    EXPECT_NE(ron.find("Market"), std::string::npos) << ron;
    EXPECT_NE(ron.find("`spot`"), std::string::npos) << ron;
}

TEST(ExchangeStoredForm, WritesMapArrayAndYamlForms) {
    const Exchange key{ExchangeName::Bybit, MarketType::Futures};
    EXPECT_EQ(msgpack_hex(key),
              "82 a4 6e 61 6d 65 a5 42 79 62 69 74 ab 6d 61 72 6b 65 74 5f 74 79 70 65 a7 46 75 74 75 72 65 73");
    EXPECT_EQ(msgpack_hex(key, codec::MsgpackRecordForm::array), "92 a5 42 79 62 69 74 a7 46 75 74 75 72 65 73");
    EXPECT_EQ(yaml_of(key), "name: Bybit\nmarket_type: Futures\n");
    EXPECT_EQ(ron_of(key), "(name:Bybit,market_type:Futures)");
    EXPECT_EQ(msgpack_hex(ExchangeName::Hyperliquid), "ab 48 79 70 65 72 6c 69 71 75 69 64");
    // Names no adapter serves are ordinary names.
    for (const auto name : {ExchangeName::Bitmart, ExchangeName::Polymarket, ExchangeName::Reya}) {
        const auto back = codec::from_yaml<ExchangeName>(yaml_of(name));
        ASSERT_TRUE(back.has_value()) << back.error().to_string();
        EXPECT_EQ(*back, name);
    }
}

const Exchange xt_spot{ExchangeName::Xt, MarketType::Spot};

const ReadCase<Exchange> exchange_cases[] = {
    {"yaml_extra_key_dropped", E::yaml, "name: Xt\nmarket_type: Spot\nextra: 1\n", xt_spot},
    {"ron_fields", E::ron, "(name: Xt, market_type: Spot)", xt_spot},
    {"msgpack_index_name", E::msgpack, "82 a4 6e 61 6d 65 18 ab 6d 61 72 6b 65 74 5f 74 79 70 65 a4 53 70 6f 74",
     xt_spot},
    {"yaml_missing_name", E::yaml, "market_type: Spot\n", {}, K::missing_field, "name"},
    {"yaml_missing_market_type", E::yaml, "name: Xt\n", {}, K::missing_field, "market_type"},
    {"msgpack_empty_map_reports_name", E::msgpack, "80", {}, K::missing_field, "name"},
    {"ron_missing_both_reports_name", E::ron, "()", {}, K::missing_field, "name"},
    {"msgpack_duplicate_name", E::msgpack, "83 a4 6e 61 6d 65 a2 58 74 a4 6e 61 6d 65 a2 58 74", {},
     K::duplicate_field, "name"},
    {"msgpack_array_of_one", E::msgpack, "91 a2 58 74", {}, K::invalid_length, "struct Exchange with 2 elements", 1},
    {"yaml_venue_spelling", E::yaml, "name: KuCoin\nmarket_type: Spot\n", {}, K::unknown_variant, "KuCoin"},
};

class ReadExchange : public ::testing::TestWithParam<ReadCase<Exchange>> {};
TEST_P(ReadExchange, MatchesTable) { expect_read(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Cases, ReadExchange, ::testing::ValuesIn(exchange_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ExchangeStoredForm, UnknownVenueListsEveryNameInOrder) {
    const auto r = codec::from_yaml<ExchangeName>("KuCoin");
    ASSERT_FALSE(r.has_value());
    ASSERT_EQ(r.error().alternatives.size(), 25u);
    EXPECT_EQ(r.error().alternatives[15], "Kucoin");
    EXPECT_EQ(codec::from_yaml<ExchangeName>("Kucoin").value(), ExchangeName::Kucoin);
}

TEST(SymbolPairStoredForm, WritesMapArrayYamlAndPrettyRon) {
    const SymbolPair pair{"BTC", "USDT"};
    const auto map = msgpack_hex(pair);
    const auto array = msgpack_hex(pair, codec::MsgpackRecordForm::array);
    EXPECT_EQ(map, "82 a4 62 61 73 65 a3 42 54 43 a5 71 75 6f 74 65 a4 55 53 44 54");
    EXPECT_EQ(array, "92 a3 42 54 43 a4 55 53 44 54");
    for (const auto& hex : {map, array}) EXPECT_EQ(decode<SymbolPair>(E::msgpack, hex).value(), pair);

    EXPECT_EQ(codec::to_ron_pretty(pair).value(), "(\r\n    base: \"BTC\",\r\n    quote: \"USDT\",\r\n)");
    // A numeric-looking code stays a text.
    const SymbolPair numeric{"1000", "USDT"};
    const auto yaml = yaml_of(numeric);
    EXPECT_EQ(yaml, "base: '1000'\nquote: USDT\n");
    EXPECT_EQ(codec::from_yaml<SymbolPair>(yaml).value(), numeric);
}

const SymbolPair btc_usdt{"BTC", "USDT"};
const std::string pair_array = "struct SymbolPair with 2 elements";

const ReadCase<SymbolPair> pair_cases[] = {
    {"yaml_extra_key_dropped", E::yaml, "base: BTC\nquote: USDT\nsymbol: BTCUSDT\n", btc_usdt},
    {"yaml_empty_texts", E::yaml, "base: ''\nquote: ''\n", SymbolPair{}},
    {"yaml_case_kept", E::yaml, "base: btc\nquote: Usdt\n", SymbolPair{"btc", "Usdt"}},
    {"ron_with_type_name", E::ron, "SymbolPair(base: \"BTC\", quote: \"USDT\")", btc_usdt},
    {"ron_without_type_name", E::ron, "(base: \"BTC\", quote: \"USDT\")", btc_usdt},
    {"yaml_empty_document", E::yaml, "", {}, K::missing_field, "base"},
    {"yaml_missing_quote", E::yaml, "base: BTC\n", {}, K::missing_field, "quote"},
    {"msgpack_only_quote", E::msgpack, "81 a5 71 75 6f 74 65 a4 55 53 44 54", {}, K::missing_field, "base"},
    {"msgpack_base_twice", E::msgpack, "82 a4 62 61 73 65 a3 42 54 43 a4 62 61 73 65 a3 42 54 43", {},
     K::duplicate_field, "base"},
    {"msgpack_empty_array", E::msgpack, "90", {}, K::invalid_length, pair_array, 0},
    {"msgpack_array_of_one", E::msgpack, "91 a3 42 54 43", {}, K::invalid_length, pair_array, 1},
    {"msgpack_array_of_three", E::msgpack, "93 a1 41 a1 42 a1 43", {}, K::length_mismatch, "", 2},
    {"ron_missing_quote", E::ron, "(base: \"BTC\")", {}, K::missing_field, "quote"},
    {"ron_base_twice", E::ron, "(base: \"A\", base: \"A\", quote: \"B\")", {}, K::duplicate_field, "base"},
};

class ReadSymbolPair : public ::testing::TestWithParam<ReadCase<SymbolPair>> {};
TEST_P(ReadSymbolPair, MatchesTable) { expect_read(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Cases, ReadSymbolPair, ::testing::ValuesIn(pair_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SymbolPairStoredForm, RonRefusesAnotherTypeName) {
    EXPECT_FALSE(codec::from_ron<SymbolPair>("Pair(base: \"BTC\", quote: \"USDT\")").has_value());
}

}  // namespace
