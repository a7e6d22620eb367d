#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/exchanges/types/symbol_pair.h"
#include "core/exchanges/types/volumes.h"
#include "stored_form_test_support.h"

namespace {

using namespace stored_form_test;
using quelt_core::exchanges::types::new_symbol_pair;
using quelt_core::exchanges::types::SymbolPair;
using quelt_core::exchanges::types::symbol_pair_sort_less;
using quelt_core::exchanges::types::Volumes;
using Pairs = std::vector<SymbolPair>;

struct SortCase {
    std::string_view name;
    Pairs collected;
    Pairs shown;
};

const SortCase sort_cases[] = {
    {"stable_coins_first_then_quote_text",
     {{"BTC", "USDC"}, {"BTC", "USDT"}, {"BTC", "EUR"}, {"BTC", "USD1"}, {"AAVE", "USDT"}},
     {{"AAVE", "USDT"}, {"BTC", "USDT"}, {"BTC", "USDC"}, {"BTC", "USD1"}, {"BTC", "EUR"}}},
    {"other_quotes_by_text_after_usd1",
     {{"BTC", "USD"}, {"BTC", "EUR"}, {"BTC", "BUSD"}, {"BTC", "USD1"}},
     {{"BTC", "USD1"}, {"BTC", "BUSD"}, {"BTC", "EUR"}, {"BTC", "USD"}}},
    {"base_prefix_and_digits_first",
     {{"BTCB", "USDT"}, {"BTC", "EUR"}, {"AAVE", "USDT"}, {"1000PEPE", "USDT"}},
     {{"1000PEPE", "USDT"}, {"AAVE", "USDT"}, {"BTC", "EUR"}, {"BTCB", "USDT"}}},
    {"case_is_not_folded",
     {{"BTC", "usdt"}, {"BTC", "EUR"}, {"BTC", "USDT"}},
     {{"BTC", "USDT"}, {"BTC", "EUR"}, {"BTC", "usdt"}}},
};

class SortSymbolPairs : public ::testing::TestWithParam<SortCase> {};

TEST_P(SortSymbolPairs, ShowsInDisplayOrder) {
    auto pairs = GetParam().collected;
    std::ranges::stable_sort(pairs, symbol_pair_sort_less);
    EXPECT_EQ(pairs, GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Cases, SortSymbolPairs, ::testing::ValuesIn(sort_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SortSymbolPairs, EqualPairsAreNeitherBefore) {
    const SymbolPair a{"BTC", "USDT"};
    EXPECT_FALSE(symbol_pair_sort_less(a, a));
    EXPECT_TRUE(symbol_pair_sort_less({"BTC", "USDT"}, {"BTC", "USDTX"}) !=
                symbol_pair_sort_less({"BTC", "USDTX"}, {"BTC", "USDT"}));
}

TEST(NewSymbolPair, UpperCasesBothTexts) {
    EXPECT_EQ(new_symbol_pair("btc", "usdt"), (SymbolPair{"BTC", "USDT"}));
    EXPECT_EQ(new_symbol_pair("1000pepe", ""), (SymbolPair{"1000PEPE", ""}));
}

const SymbolPair btc_usdt{"BTC", "USDT"};

const ReadCase<SymbolPair> pair_cases[] = {
    {"keys_in_any_order", E::yaml, "quote: USDT\nbase: BTC\n", btc_usdt},
    {"quoted_and_aliased_keys", E::yaml, "'base': &b BTC\n\"quote\": USDT\n", btc_usdt},
    {"only_quote", E::yaml, "quote: USDT\n", {}, K::missing_field, "base"},
    {"base_twice", E::yaml, "base: A\nbase: A\nquote: B\n", {}, K::duplicate_field, "base"},
    {"sequence", E::yaml, "[BTC, USDT]", {}, K::invalid_type, "struct SymbolPair"},
    {"scalar", E::yaml, "BTCUSDT", {}, K::invalid_type, "struct SymbolPair"},
    {"key_not_text", E::yaml, "[a]: 1\nbase: A\nquote: B\n", {}, K::invalid_type, "field identifier"},
};

class ReadSymbolPairYaml : public ::testing::TestWithParam<ReadCase<SymbolPair>> {};
TEST_P(ReadSymbolPairYaml, MatchesTable) { expect_read(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Cases, ReadSymbolPairYaml, ::testing::ValuesIn(pair_cases),
                         [](const auto& info) { return std::string(info.param.name); });

const ReadCase<Volumes> volumes_cases[] = {
    {"active_core_int_tag", E::yaml, "values: []\nactive: !!int 2\n", Volumes{{}, 2}},
    {"active_quoted", E::yaml, "values: []\nactive: '1'\n", {}, K::invalid_type, "u64"},
    {"active_fraction", E::yaml, "values: []\nactive: 1.5\n", {}, K::invalid_type, "u64"},
    {"values_missing", E::yaml, "active: 0\n", {}, K::missing_field, "values"},
    {"sequence", E::yaml, "[[], 0]", {}, K::invalid_type, "struct Volumes"},
};

class ReadVolumesYaml : public ::testing::TestWithParam<ReadCase<Volumes>> {};
TEST_P(ReadVolumesYaml, MatchesTable) { expect_read(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Cases, ReadVolumesYaml, ::testing::ValuesIn(volumes_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
