// The names every reader matches: the stored names of
// the shared enumerations and key records, checked against their
// declarations, and the matching rules the readers share.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/codec/json_reader.h"
#include "core/codec/msgpack.h"
#include "core/codec/ron.h"
#include "core/codec/yaml.h"
#include "core/exchanges/types/exchange.h"
#include "core/exchanges/types/market.h"
#include "core/exchanges/types/symbol_info.h"
#include "core/exchanges/types/time_frame.h"
#include "core/exchanges/types/value_or_range.h"
#include "core/price_alerts/price_levels.h"
#include "core/storage/config/density_marks.h"
#include "core/storage/config/market_filters.h"
#include "core/storage/config/pane_enums.h"
#include "core/storage/config/screener_columns.h"
#include "core/storage/config/screener_enums.h"
#include "core/storage/keys.h"
#include "support/hex.h"
#include "terminal/cloud/cloud_names.h"

namespace name_matchers_test {

enum class Lone { Alone };
BOOST_DESCRIBE_ENUM(Lone, Alone)

struct Pair {
    std::string base;
    std::string quote;
    friend bool operator==(const Pair&, const Pair&) = default;
};
BOOST_DESCRIBE_STRUCT(Pair, (), (base, quote))

}  // namespace name_matchers_test

namespace {

namespace codec = quelt_core::codec;
namespace types = quelt_core::exchanges::types;
namespace config = quelt_core::storage::config;
namespace cloud = quelt_terminal::cloud;
using quelt_test::from_hex;
using K = codec::DecodeError::Kind;

struct VocabularyCase {
    std::string_view name;
    const codec::EnumInfo* info;
    std::vector<std::string_view> names;  // accepted names, each alias after its variant
    std::size_t variants;
};

const VocabularyCase enum_cases[] = {
    {"ExchangeName", &codec::enum_info<types::ExchangeName>(),
     {"Alor", "Aster", "Binance", "BingX", "Bitget", "Bitmart", "Bitrue", "Bitunix", "Blofin", "Bybit", "Coinex",
      "EdgeX", "Gate", "Hotcoin", "Hyperliquid", "Kucoin", "Lighter", "Mexc", "Okx", "Phemex", "Polymarket", "Reya",
      "Toobit", "Xpbee", "Xt"},
     25},
    {"MarketType", &codec::enum_info<types::MarketType>(), {"Spot", "Futures", "Forex", "Moex"}, 4},
    {"CloudMarketKind", &codec::enum_info<cloud::CloudMarketKind>(), {"spot", "futures", "forex", "moex"}, 4},
    {"Market", &codec::enum_info<types::Market>(), {"spot", "futures"}, 2},
    {"TimeUnit", &codec::enum_info<types::TimeUnit>(), {"Second", "Minute", "Hour", "Day", "Week", "Month", "Year"}, 7},
    {"ValueOrRange", &codec::enum_info<types::ValueOrRange>(), {"Single", "Range"}, 2},
    {"CrossDirection", &codec::enum_info<quelt_core::price_alerts::CrossDirection>(), {"Above", "Below"}, 2},
    {"Side", &codec::enum_info<config::Side>(), {"bid", "ask"}, 2},
    {"DensityStatus", &codec::enum_info<config::DensityStatus>(), {"alive", "reduced", "dead"}, 3},
    {"DensityEventKind", &codec::enum_info<config::DensityEventKind>(),
     {"new", "update", "touched", "reduced", "dead", "reappeared"}, 6},
    {"FilterMark", &codec::enum_info<config::FilterMark>(), {"neutral", "include", "exclude"}, 3},
    {"LineStyle", &codec::enum_info<config::LineStyle>(), {"Solid", "Dashed", "Dotted"}, 3},
    {"RenderMode", &codec::enum_info<config::RenderMode>(), {"BidPlusAsk", "Delta", "BidAsk", "BidMinusAsk"}, 4},
    {"Axis", &codec::enum_info<config::Axis>(), {"Horizontal", "Vertical"}, 2},
    {"UserOrderTextAlign", &codec::enum_info<config::UserOrderTextAlign>(), {"Center", "Left", "Right"}, 2},
    {"AnalysisPeriod", &codec::enum_info<config::AnalysisPeriod>(), {"Day1", "Day7", "Day30", "Day90"}, 4},
    {"AnalysisSortColumn", &codec::enum_info<config::AnalysisSortColumn>(), {"Pnl", "Total"}, 2},
    {"DensityFilterTab", &codec::enum_info<config::DensityFilterTab>(), {"Common", "Individual", "Blacklist", "Export"},
     4},
    {"ScreenerSortColumn", &codec::enum_info<config::ScreenerSortColumn>(),
     {"Time", "Symbol", "VolumePerMin", "TheoreticalPnl", "Spread", "ExchangeCount"}, 6},
    {"ColumnId", &codec::enum_info<config::ColumnId>(),
     {"Time", "Source", "Symbol", "Exchange", "Tags", "Spread", "Volume", "Pnl"}, 8},
    {"DensityColumnId", &codec::enum_info<config::DensityColumnId>(),
     {"Time", "Exchange", "Symbol", "Side", "Price", "InitialNotional", "CurrentNotional", "AvgNotional", "Eaten",
      "Distance", "Lifetime", "Status", "TouchCount", "EventKind", "TradeQty", "PrevLifetime"},
     16},
    {"ScopeSel", &codec::enum_info<config::ScopeSel>(), {"All", "Exchange"}, 2},
    {"SettingsModalType", &codec::enum_info<config::SettingsModalType>(),
     {"General", "Connections", "Proxy", "OrderBook", "Prints", "Cluster", "Chart", "Hotkeys", "ThemeColors", "Sounds",
      "Trading", "Scale", "View", "Referral", "Functions", "Cloud"},
     16},
    {"EventKind", &codec::enum_info<cloud::EventKind>(),
     {"started", "stopped", "order_placed", "order_failed", "finish_triggered", "secrets_missing", "exchange_error",
      "config_updated", "info", "warning", "other"},
     11},
    {"CloudRunState", &codec::enum_info<cloud::CloudRunState>(), {"stopped", "starting", "running", "failed"}, 4},
};

class EnumVocabulary : public ::testing::TestWithParam<VocabularyCase> {};

TEST_P(EnumVocabulary, NamesInIndexOrder) {
    const auto& c = GetParam();
    EXPECT_EQ(c.info->type_name, c.name);
    EXPECT_EQ(c.info->size(), c.variants);
    EXPECT_EQ(std::vector<std::string_view>(c.info->accepted.begin(), c.info->accepted.end()), c.names);
    // Every name finds its own position; the same name in another case
    // finds nothing.
    for (std::size_t i = 0; i < c.info->size(); ++i) {
        const auto name = c.info->variants[i].name;
        EXPECT_EQ(c.info->match(name), i) << name;
        std::string other_case(name);
        other_case[0] = static_cast<char>(other_case[0] ^ 0x20);
        EXPECT_FALSE(c.info->match(other_case).has_value()) << other_case;
        EXPECT_FALSE(c.info->match(std::string(name) + " ").has_value()) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Enums, EnumVocabulary, ::testing::ValuesIn(enum_cases),
                         [](const auto& info) { return std::string(info.param.name); });

struct RecordCase {
    std::string_view name;
    const codec::RecordInfo* info;
    std::vector<std::string_view> keys;
};

const RecordCase record_cases[] = {
    {"BlacklistKey", &codec::record_info<quelt_core::storage::BlacklistKey>(), {"symbol", "exchange", "market"}},
    {"PrintsInstrumentKey", &codec::record_info<quelt_core::storage::PrintsInstrumentKey>(),
     {"symbol", "exchange", "market"}},
    {"FavoriteKey", &codec::record_info<quelt_core::storage::FavoriteKey>(), {"symbol", "exchange", "market", "price"}},
    {"Symbol", &codec::record_info<types::SymbolInfo>(),
     {"symbol", "pair", "price_precision", "size_precision", "contract_size", "min_notional", "trading"}},
    {"PriceLevel", &codec::record_info<quelt_core::price_alerts::PriceLevel>(),
     {"price", "direction", "note", "one_shot"}},
    {"SectionFilter", &codec::record_info<config::SectionFilter>(),
     {"side_marks", "status_marks", "event_marks", "min_initial", "max_initial", "min_current", "max_current",
      "min_eaten", "max_eaten", "min_distance", "max_distance", "min_touch", "max_touch", "min_lifetime",
      "max_lifetime", "avg_multiplier"}},
    // No symbol key in the visibility record: the column is always shown.
    {"ColumnVisibility", &codec::record_info<config::ColumnVisibility>(),
     {"time", "source", "exchange", "tags", "spread", "volume", "pnl"}},
    {"ColumnWidthsState", &codec::record_info<config::ColumnWidthsState>(),
     {"time", "source", "symbol", "exchange", "tags", "spread", "volume", "pnl"}},
};

class RecordVocabulary : public ::testing::TestWithParam<RecordCase> {};

TEST_P(RecordVocabulary, KeysInIndexOrderAndOneUnknownIndex) {
    const auto& c = GetParam();
    EXPECT_EQ(c.info->type_name, c.name);
    EXPECT_EQ(std::vector<std::string_view>(c.info->keys.begin(), c.info->keys.end()), c.keys);
    EXPECT_EQ(c.info->unknown(), c.keys.size());
    for (std::size_t i = 0; i < c.keys.size(); ++i) EXPECT_EQ(c.info->match(c.keys[i]), i);
    EXPECT_EQ(c.info->match("Symbol"), c.info->unknown());
    EXPECT_EQ(c.info->match(""), c.info->unknown());
}

INSTANTIATE_TEST_SUITE_P(Records, RecordVocabulary, ::testing::ValuesIn(record_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The alternatives' wording for one, two and more names.
TEST(UnknownVariantText, ListsAlternativesInIndexOrder) {
    EXPECT_EQ(codec::from_msgpack<name_matchers_test::Lone>(from_hex("a4 4e 6f 6e 65")).error().message_text(),
              "unknown variant `None`, expected `Alone`");
    EXPECT_EQ(codec::from_msgpack<types::Market>(from_hex("a4 53 70 6f 74")).error().message_text(),
              "unknown variant `Spot`, expected `spot` or `futures`");
    const auto futures = codec::from_yaml<types::MarketType>("futures");
    ASSERT_FALSE(futures.has_value());
    EXPECT_EQ(futures.error().message_text(),
              "unknown variant `futures`, expected one of `Spot`, `Futures`, `Forex`, `Moex`");
    EXPECT_EQ(codec::from_yaml<types::Market>("futures").value(), types::Market::Futures);
    // JSON words it the same.
    const auto json = codec::from_json<config::DensityStatus>("\"Alive\"");
    ASSERT_FALSE(json.has_value());
    EXPECT_EQ(json.error().message_text(), "unknown variant `Alive`, expected one of `alive`, `reduced`, `dead`");
}

struct BinaryNameCase {
    std::string_view name, hex;
    std::optional<types::Market> value;
    std::string_view rejected = "";
};

const BinaryNameCase binary_name_cases[] = {
    {"bin_matches_bytes", "c4 07 66 75 74 75 72 65 73", types::Market::Futures},
    {"bin_other_case", "c4 04 53 70 6f 74", std::nullopt, "Spot"},
    {"invalid_utf8_str", "a3 66 ff 6f", std::nullopt, "f\xEF\xBF\xBDo"},
    {"invalid_utf8_bin", "c4 04 73 70 c3 28", std::nullopt, "sp\xEF\xBF\xBD("},
    {"index", "01", types::Market::Futures},
};

class BinaryVariantName : public ::testing::TestWithParam<BinaryNameCase> {};

TEST_P(BinaryVariantName, ComparedByteForByte) {
    const auto& c = GetParam();
    const auto got = codec::from_msgpack<types::Market>(from_hex(c.hex));
    ASSERT_EQ(got.has_value(), c.value.has_value()) << (got ? "read" : got.error().to_string());
    if (got) {
        EXPECT_EQ(*got, *c.value);
        return;
    }
    EXPECT_EQ(got.error().kind, K::unknown_variant);
    EXPECT_EQ(got.error().key, c.rejected);
}

INSTANTIATE_TEST_SUITE_P(Cases, BinaryVariantName, ::testing::ValuesIn(binary_name_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RecordKeyMatching, UnknownKeysAreSkippedWhateverTheirBytes) {
    using name_matchers_test::Pair;
    // Keys as bin, as an index, as invalid UTF-8 and in another case.
    const auto read = codec::from_msgpack<Pair>(from_hex(
        "85 c4 04 62 61 73 65 a3 42 54 43 a2 ff fe 01 a4 42 61 73 65 a1 78 a5 51 75 6f 74 65 c0 01 a4 55 53 44 54"));
    ASSERT_TRUE(read.has_value()) << read.error().to_string();
    EXPECT_EQ(*read, (Pair{"BTC", "USDT"}));
    // An index past the last field is a key the record does not declare.
    EXPECT_EQ(codec::from_msgpack<Pair>(from_hex("83 00 a1 61 01 a1 62 02 a1 63")).value(), (Pair{"a", "b"}));
}

struct AlignCase {
    std::string_view name, hex;
    std::optional<config::UserOrderTextAlign> value;
};

const AlignCase align_cases[] = {
    {"center", "a6 43 65 6e 74 65 72", config::UserOrderTextAlign::Center},
    {"left_reads_as_center", "a4 4c 65 66 74", config::UserOrderTextAlign::Center},
    {"right", "a5 52 69 67 68 74", config::UserOrderTextAlign::Right},
    {"index_1_is_right", "01", config::UserOrderTextAlign::Right},
    {"middle", "a6 4d 69 64 64 6c 65", std::nullopt},
};

class ReadUserOrderTextAlign : public ::testing::TestWithParam<AlignCase> {};

TEST_P(ReadUserOrderTextAlign, LeftIsAnAliasOfCenter) {
    const auto& c = GetParam();
    const auto got = codec::from_msgpack<config::UserOrderTextAlign>(from_hex(c.hex));
    if (c.value) {
        ASSERT_TRUE(got.has_value()) << got.error().to_string();
        EXPECT_EQ(*got, *c.value);
        return;
    }
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().message_text(), "unknown variant `Middle`, expected one of `Center`, `Left`, `Right`");
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadUserOrderTextAlign, ::testing::ValuesIn(align_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WriteUserOrderTextAlign, NeverWritesLeft) {
    EXPECT_EQ(quelt_test::to_hex(codec::to_msgpack(config::UserOrderTextAlign::Center).value()),
              "a6 43 65 6e 74 65 72");
    EXPECT_EQ(codec::to_yaml(config::UserOrderTextAlign::Right).value(), "Right\n");
}

struct EventKindCase {
    std::string_view name, json;
    std::optional<cloud::EventKind> value;
};

const EventKindCase event_kind_cases[] = {
    {"finish_triggered", "\"finish_triggered\"", cloud::EventKind::FinishTriggered},
    {"warning", "\"warning\"", cloud::EventKind::Warning},
    {"unknown_name_is_other", "\"paused\"", cloud::EventKind::Other},
    {"other_case_is_other", "\"Started\"", cloud::EventKind::Other},
    {"number_refused", "4", std::nullopt},
    {"object_refused", "{\"info\": null, \"x\": 1}", std::nullopt},
};

class ReadEventKind : public ::testing::TestWithParam<EventKindCase> {};

TEST_P(ReadEventKind, UnknownNamesFallToTheCatchAll) {
    const auto& c = GetParam();
    const auto got = codec::from_json<cloud::EventKind>(c.json);
    ASSERT_EQ(got.has_value(), c.value.has_value()) << (got ? "read" : got.error().to_string());
    if (got) {
        EXPECT_EQ(*got, *c.value);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadEventKind, ::testing::ValuesIn(event_kind_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReadEventKind, FinishTriggeredIsIndexFour) {
    EXPECT_EQ(static_cast<int>(codec::from_json<cloud::EventKind>("\"finish_triggered\"").value()), 4);
    EXPECT_EQ(static_cast<int>(codec::from_json<cloud::EventKind>("\"paused\"").value()), 10);
}

}  // namespace
