// The keys that name an instrument inside stored maps and lists, and the
// panes waiting for a linked market, as their YAML readers see them; and the
// cache key in both MessagePack record forms.

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

#include "core/exchanges/types/stored_form_test_support.h"
#include "core/storage/config/linked_panes.h"
#include "core/storage/data/levels.h"
#include "core/storage/keys.h"

namespace {

using namespace stored_form_test;
using quelt_core::exchanges::types::Exchange;
using quelt_core::exchanges::types::ExchangeName;
using quelt_core::exchanges::types::Market;
using quelt_core::exchanges::types::MarketType;
using quelt_core::storage::BlacklistKey;
using quelt_core::storage::CacheKey;
using quelt_core::storage::DrawingsKey;
using quelt_core::storage::PrintsInstrumentKey;
using quelt_core::storage::config::OrderBookEmptyLinkedPane;
using quelt_core::storage::config::RecurringOrdersEmptyLinkedPane;
using quelt_core::storage::data::LevelsKey;

const Exchange okx_futures{ExchangeName::Okx, MarketType::Futures};
constexpr std::string_view okx_yaml = "exchange:\n  name: Okx\n  market_type: Futures\n";

// Case tables hold views: the texts they are built from live here.
std::string_view keep(std::string text) {
    static std::deque<std::string> texts;
    return texts.emplace_back(std::move(text));
}

std::string_view yaml(std::string_view rest) { return keep(std::string(okx_yaml) + std::string(rest)); }

const ReadCase<CacheKey> cache_key_cases[] = {
    {"reads", E::yaml, yaml("symbol: BTC-USDT-SWAP\n"), CacheKey{okx_futures, "BTC-USDT-SWAP"}},
    {"symbol_only", E::yaml, "symbol: BTC-USDT-SWAP\n", {}, K::missing_field, "exchange"},
    {"empty", E::yaml, "", {}, K::missing_field, "exchange"},
    {"null_is_empty", E::yaml, "null\n", {}, K::missing_field, "exchange"},
    {"sequence", E::yaml, "[Okx, BTC]\n", {}, K::invalid_type, "struct CacheKey"},
};

const ReadCase<LevelsKey> levels_key_cases[] = {
    {"reads", E::yaml, yaml("note: x\nsymbol: ETHUSDT\n"), LevelsKey{okx_futures, "ETHUSDT"}},
    {"exchange_only", E::yaml, yaml(""), {}, K::missing_field, "symbol"},
    {"tilde_is_empty", E::yaml, "~\n", {}, K::missing_field, "exchange"},
    {"scalar", E::yaml, "5\n", {}, K::invalid_type, "struct LevelsKey"},
};

const ReadCase<DrawingsKey> drawings_key_cases[] = {
    {"reads", E::yaml, yaml("pair:\n  base: BTC\n  quote: USDT\n"), DrawingsKey{okx_futures, {"BTC", "USDT"}}},
    {"pair_without_quote", E::yaml, yaml("pair:\n  base: BTC\n"), {}, K::missing_field, "quote"},
    {"tilde_is_empty", E::yaml, "~\n", {}, K::missing_field, "exchange"},
    {"quoted_empty_text", E::yaml, "''\n", {}, K::invalid_type, "struct DrawingsKey"},
};

const ReadCase<BlacklistKey> blacklist_key_cases[] = {
    {"reads", E::yaml, "market: spot\nexchange: Binance\nsymbol: btcusdt\n",
     BlacklistKey{"btcusdt", ExchangeName::Binance, Market::Spot}},
    {"market_twice", E::yaml, "symbol: A\nexchange: Okx\nmarket: spot\nmarket: spot\n", {}, K::duplicate_field,
     "market"},
    {"market_capitalised", E::yaml, "symbol: A\nexchange: Okx\nmarket: Spot\n", {}, K::unknown_variant, "Spot", 0,
     {"spot", "futures"}},
    {"empty_reports_symbol", E::yaml, "", {}, K::missing_field, "symbol"},
    {"null_reports_symbol", E::yaml, "null\n", {}, K::missing_field, "symbol"},
};

const ReadCase<PrintsInstrumentKey> prints_key_cases[] = {
    {"reads", E::yaml, "symbol: ETHUSDT\nexchange: Bybit\nmarket: futures\n",
     PrintsInstrumentKey{"ETHUSDT", ExchangeName::Bybit, Market::Futures}},
    {"empty_reports_symbol", E::yaml, "", {}, K::missing_field, "symbol"},
    {"tilde_reports_symbol", E::yaml, "~\n", {}, K::missing_field, "symbol"},
    {"sequence", E::yaml, "- ETHUSDT\n", {}, K::invalid_type, "struct PrintsInstrumentKey"},
};

const std::string pair_yaml = "  base: BTC\n  quote: USDT\n";

const ReadCase<OrderBookEmptyLinkedPane> order_book_cases[] = {
    {"without_connection", E::yaml, yaml("symbol:\n" + pair_yaml),
     OrderBookEmptyLinkedPane{okx_futures, {"BTC", "USDT"}, std::nullopt}},
    {"null_connection", E::yaml, yaml("api_key: ~\nsymbol:\n" + pair_yaml),
     OrderBookEmptyLinkedPane{okx_futures, {"BTC", "USDT"}, std::nullopt}},
    {"with_connection", E::yaml, yaml("api_key: main\nsymbol:\n" + pair_yaml),
     OrderBookEmptyLinkedPane{okx_futures, {"BTC", "USDT"}, "main"}},
    {"without_symbol", E::yaml, yaml("api_key: main\n"), {}, K::missing_field, "symbol"},
    {"symbol_twice", E::yaml, yaml("symbol:\n" + pair_yaml + "symbol:\n" + pair_yaml), {}, K::duplicate_field,
     "symbol"},
    {"empty", E::yaml, "", {}, K::missing_field, "exchange"},
    {"tilde_is_empty", E::yaml, "~\n", {}, K::missing_field, "exchange"},
};

const ReadCase<RecurringOrdersEmptyLinkedPane> recurring_cases[] = {
    {"with_connection", E::yaml, yaml("pair:\n" + pair_yaml + "api_key: main\n"),
     RecurringOrdersEmptyLinkedPane{okx_futures, {"BTC", "USDT"}, "main"}},
    {"without_connection", E::yaml, yaml("pair:\n" + pair_yaml), {}, K::missing_field, "api_key"},
    {"null_is_empty", E::yaml, "Null\n", {}, K::missing_field, "exchange"},
    {"sequence", E::yaml, "[]\n", {}, K::invalid_type, "struct RecurringOrdersEmptyLinkedPane"},
};

#define KEY_READ_SUITE(Suite, Type, cases)                                                   \
    class Suite : public ::testing::TestWithParam<ReadCase<Type>> {};                         \
    TEST_P(Suite, MatchesTable) { expect_read(GetParam()); }                                  \
    INSTANTIATE_TEST_SUITE_P(Cases, Suite, ::testing::ValuesIn(cases),                        \
                             [](const auto& info) { return std::string(info.param.name); })

KEY_READ_SUITE(ReadCacheKeyYaml, CacheKey, cache_key_cases);
KEY_READ_SUITE(ReadLevelsKeyYaml, LevelsKey, levels_key_cases);
KEY_READ_SUITE(ReadDrawingsKeyYaml, DrawingsKey, drawings_key_cases);
KEY_READ_SUITE(ReadBlacklistKeyYaml, BlacklistKey, blacklist_key_cases);
KEY_READ_SUITE(ReadPrintsInstrumentKeyYaml, PrintsInstrumentKey, prints_key_cases);
KEY_READ_SUITE(ReadOrderBookEmptyLinkedPaneYaml, OrderBookEmptyLinkedPane, order_book_cases);
KEY_READ_SUITE(ReadRecurringOrdersEmptyLinkedPaneYaml, RecurringOrdersEmptyLinkedPane, recurring_cases);

TEST(ReadInstrumentKeyYaml, AnAliasReadsAsTheNodeItNames) {
    const auto keys = codec::from_yaml<std::vector<CacheKey>>(
        "- &k\n  exchange: {name: Okx, market_type: Futures}\n  symbol: A\n- *k\n");
    ASSERT_TRUE(keys.has_value()) << keys.error().to_string();
    EXPECT_EQ(*keys, (std::vector<CacheKey>{{okx_futures, "A"}, {okx_futures, "A"}}));
}

TEST(LinkedPaneYaml, WritesEveryFieldInOrderAndReadsItBack) {
    const OrderBookEmptyLinkedPane pane{okx_futures, {"BTC", "USDT"}, std::nullopt};
    const auto text = codec::to_yaml(pane).value();
    EXPECT_EQ(text, yaml("symbol:\n" + pair_yaml + "api_key: null\n"));
    EXPECT_EQ(codec::from_yaml<OrderBookEmptyLinkedPane>(text).value(), pane);
}

std::string s(std::string_view text) { return to_hex(codec::to_msgpack(std::string(text)).value()); }

const CacheKey cache_key{okx_futures, "BTC-USDT-SWAP"};
const std::string okx_array = "92 " + s("Okx") + " " + s("Futures");

const ReadCase<CacheKey> cache_key_msgpack_cases[] = {
    {"array_form", E::msgpack, keep("92 " + okx_array + " " + s("BTC-USDT-SWAP")), cache_key},
    {"map_form_extra_key_skipped", E::msgpack,
     keep("83 " + s("note") + " 92 01 02 " + s("symbol") + " " + s("BTC-USDT-SWAP") + " " + s("exchange") + " " +
          okx_array),
     cache_key},
    {"array_of_one", E::msgpack, keep("91 " + okx_array), {}, K::invalid_length, "struct CacheKey with 2 elements",
     1},
    {"map_without_symbol", E::msgpack, keep("81 " + s("exchange") + " " + okx_array), {}, K::missing_field,
     "symbol"},
    {"map_without_exchange", E::msgpack, keep("81 " + s("symbol") + " " + s("A")), {}, K::missing_field,
     "exchange"},
};
KEY_READ_SUITE(ReadCacheKeyMsgpack, CacheKey, cache_key_msgpack_cases);

TEST(CacheKeyMsgpack, BothRecordFormsReadBack) {
    EXPECT_EQ(msgpack_hex(cache_key, codec::MsgpackRecordForm::array), cache_key_msgpack_cases[0].input);
    EXPECT_EQ(msgpack_hex(cache_key),
              "82 " + s("exchange") + " 82 " + s("name") + " " + s("Okx") + " " + s("market_type") + " " +
                  s("Futures") + " " + s("symbol") + " " + s("BTC-USDT-SWAP"));
    for (const auto form : {codec::MsgpackRecordForm::map, codec::MsgpackRecordForm::array}) {
        const auto bytes = codec::to_msgpack(std::vector{cache_key, cache_key}, {.record_form = form}).value();
        EXPECT_EQ(codec::from_msgpack<std::vector<CacheKey>>(bytes).value(), (std::vector{cache_key, cache_key}));
    }
}

// Favourites are a hash set: a key stored twice is held once. The blacklist
// keeps the stored order and every duplicate.
TEST(ReadPrintsInstrumentKeys, FavouritesDropDuplicatesTheBlacklistKeepsThem) {
    const std::string text =
        "- {symbol: A, exchange: Bybit, market: futures}\n"
        "- {symbol: B, exchange: Bybit, market: futures}\n"
        "- {symbol: A, exchange: Bybit, market: futures}\n"
        "- {symbol: A, exchange: Bybit, market: spot}\n";
    const auto favourites = codec::from_yaml<std::unordered_set<PrintsInstrumentKey>>(text);
    ASSERT_TRUE(favourites) << favourites.error().to_string();
    EXPECT_EQ(favourites->size(), 3u);
    EXPECT_TRUE(favourites->contains(PrintsInstrumentKey{"A", ExchangeName::Bybit, Market::Spot}));
    const auto blacklist = codec::from_yaml<std::vector<PrintsInstrumentKey>>(text);
    ASSERT_TRUE(blacklist);
    ASSERT_EQ(blacklist->size(), 4u);
    EXPECT_EQ((*blacklist)[2], (*blacklist)[0]);
}

}  // namespace
