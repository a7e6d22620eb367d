// The price levels of every market: "items" maps a market to its list of
// levels, the market key and the list holder each a map (or, compact, an
// array) of their own.

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "core/exchanges/types/stored_form_test_support.h"
#include "core/storage/data/levels.h"

namespace {

using namespace stored_form_test;
using quelt_core::exchanges::types::ExchangeName;
using quelt_core::exchanges::types::MarketType;
using quelt_core::storage::data::ChartLevel;
using quelt_core::storage::data::LevelKind;
using quelt_core::storage::data::Levels;
using quelt_core::storage::data::LevelsKey;
using quelt_core::storage::data::LevelsState;
using quelt_core::storage::data::SmartLevelData;
using quelt_core::storage::data::SmlData;
using quelt_core::storage::data::SmlDirection;
using quelt_core::util::Decimal;
using Form = codec::MsgpackRecordForm;

std::string s(std::string_view text) { return to_hex(codec::to_msgpack(std::string(text)).value()); }

const LevelsKey binance_btc{{ExchangeName::Binance, MarketType::Futures}, "BTCUSDT"};
const LevelsKey okx_eth{{ExchangeName::Okx, MarketType::Spot}, "ETH-USDT"};

TEST(LevelsMsgpack, NoInstrumentsWritesItemsAndAnEmptyMap) {
    EXPECT_EQ(msgpack_hex(Levels{}), "81 " + s("items") + " 80");
    EXPECT_EQ(msgpack_hex(Levels{}, Form::array), "91 80");
    EXPECT_EQ(codec::from_msgpack<Levels>(from_hex("81 " + s("items") + " 80")).value(), Levels{});
}

TEST(LevelsMsgpack, EachMarketKeyedByExchangeAndSymbolHoldingItsItems) {
    const Levels one{{{binance_btc, LevelsState{}}}};
    const std::string key = "82 " + s("exchange") + " 82 " + s("name") + " " + s("Binance") + " " + s("market_type") +
                            " " + s("Futures") + " " + s("symbol") + " " + s("BTCUSDT");
    EXPECT_EQ(msgpack_hex(one), "81 " + s("items") + " 81 " + key + " 81 " + s("items") + " 90");
    EXPECT_EQ(msgpack_hex(one, Form::array),
              "91 81 92 92 " + s("Binance") + " " + s("Futures") + " " + s("BTCUSDT") + " 91 90");
}

TEST(LevelsMsgpack, MarketsWrittenSortedWhateverTheOrderTheyWereAdded) {
    Levels first;
    first.items[okx_eth] = {};
    first.items[binance_btc] = {};
    Levels second;
    second.items[binance_btc] = {};
    second.items[okx_eth] = {};
    EXPECT_EQ(msgpack_hex(first), msgpack_hex(second));
}

Levels every_kind() {
    ChartLevel mark{*Decimal::parse("100.50"), LevelKind::Mark, std::nullopt, std::nullopt};
    ChartLevel signal{*Decimal::parse("99"), LevelKind::Signal, std::nullopt, std::nullopt};
    ChartLevel smart{*Decimal::parse("101.25"), LevelKind::Smart,
                     SmartLevelData{"sig-7", 3, 86400, *Decimal::parse("42.5"), false, true}, std::nullopt};
    ChartLevel sml{*Decimal::parse("98.1"), LevelKind::Sml, std::nullopt, SmlData{SmlDirection::Down}};
    Levels levels;
    levels.items[binance_btc].items = {mark, signal, smart, sml};
    levels.items[okx_eth].items = {sml};
    return levels;
}

TEST(LevelsStoredForm, EveryKindOfLevelReadsBackInEveryForm) {
    const auto levels = every_kind();
    for (const auto form : {Form::map, Form::array}) {
        const auto bytes = codec::to_msgpack(levels, {.record_form = form}).value();
        const auto back = codec::from_msgpack<Levels>(bytes);
        ASSERT_TRUE(back.has_value()) << back.error().to_string();
        EXPECT_EQ(*back, levels);
        // The price keeps the scale it was set with.
        EXPECT_EQ(back->items.at(binance_btc).items[0].price.to_string(), "100.50");
    }
    const auto ron = codec::to_ron_pretty(levels).value();
    const auto back = codec::from_ron<Levels>(ron);
    ASSERT_TRUE(back.has_value()) << back.error().to_string() << "\n" << ron;
    EXPECT_EQ(*back, levels);
}

const ReadCase<Levels> read_cases[] = {
    {"missing_items", E::msgpack, "80", {}, K::missing_field, "items"},
    {"key_without_symbol", E::msgpack,
     "81 a5 69 74 65 6d 73 81 81 a8 65 78 63 68 61 6e 67 65 92 a3 4f 6b 78 a4 53 70 6f 74 91 90", {},
     K::missing_field, "symbol"},
    {"level_kind_unknown", E::msgpack,
     "91 81 92 92 a3 4f 6b 78 a4 53 70 6f 74 a1 41 91 91 94 a1 31 a4 6d 61 72 6b c0 c0", {}, K::unknown_variant,
     "mark"},
    {"level_kind_by_index", E::msgpack,
     "91 81 92 92 a3 4f 6b 78 a4 53 70 6f 74 a1 41 91 91 94 a1 31 01 c0 c0",
     Levels{{{LevelsKey{{ExchangeName::Okx, MarketType::Spot}, "A"},
              LevelsState{{ChartLevel{*Decimal::parse("1"), LevelKind::Signal, std::nullopt, std::nullopt}}}}}}},
};

class ReadLevels : public ::testing::TestWithParam<ReadCase<Levels>> {};
TEST_P(ReadLevels, MatchesTable) { expect_read(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Cases, ReadLevels, ::testing::ValuesIn(read_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LevelsStoredForm, ErrorsCallALevelLevel) {
    const auto r = codec::from_msgpack<ChartLevel>(from_hex("91 a1 31"));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message_text(), "invalid length 1, expected struct Level with 4 elements");
}

}  // namespace
