#include "core/storage/data/cache_records.h"

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/exchanges/types/stored_form_test_support.h"
#include "core/exchanges/types/symbol_info.h"
#include "core/price_alerts/price_levels.h"

namespace cache_records_test {

// Stands in for a chart's drawings state: the map's codec only needs the
// value's own reader and writer.
struct ChartDrawings {
    std::vector<quelt_core::storage::data::DrawingPoint> items;
    std::uint64_t next_id = 0;
    bool locked = false;
    friend bool operator==(const ChartDrawings&, const ChartDrawings&) = default;
};
BOOST_DESCRIBE_STRUCT(ChartDrawings, (), (items, next_id, locked))

}  // namespace cache_records_test

namespace {

using namespace stored_form_test;
using cache_records_test::ChartDrawings;
using quelt_core::exchanges::types::ExchangeName;
using quelt_core::exchanges::types::MarketType;
using quelt_core::exchanges::types::SymbolInfo;
using quelt_core::exchanges::types::UtcTime;
using quelt_core::price_alerts::CrossDirection;
using quelt_core::price_alerts::PriceLevel;
using quelt_core::storage::DrawingsKey;
using quelt_core::storage::data::DateTime;
using quelt_core::storage::data::DrawingPoint;
using quelt_core::storage::data::DrawingsMap;
using quelt_core::storage::data::format_rfc3339;
using quelt_core::storage::data::parse_rfc3339;
using quelt_core::util::Decimal;
using Form = codec::MsgpackRecordForm;
using namespace std::chrono;

Decimal dec(std::string_view text) { return *Decimal::parse(text); }
std::string s(std::string_view text) { return to_hex(codec::to_msgpack(std::string(text)).value()); }
std::string join(std::initializer_list<std::string> parts) {
    std::string out;
    for (const auto& p : parts) out += (out.empty() ? "" : " ") + p;
    return out;
}

DateTime at(sys_days day, nanoseconds since_midnight = {}) { return DateTime{UtcTime{day + since_midnight}}; }

// --- symbols cache entry -------------------------------------------------

SymbolInfo instrument(std::optional<std::string_view> min_notional) {
    SymbolInfo info{"BTCUSDT", {"BTC", "USDT"}, dec("0.01"), dec("0.00001"), dec("1"), std::nullopt, true};
    if (min_notional) info.min_notional = dec(*min_notional);
    return info;
}

TEST(SymbolCacheEntryStoredForm, PrecisionsAsTextAndMinNotionalOrNil) {
    const auto without = msgpack_hex(instrument(std::nullopt), Form::array);
    EXPECT_EQ(without, join({"97", s("BTCUSDT"), "92", s("BTC"), s("USDT"), s("0.01"), s("0.00001"), s("1"), "c0 c3"}));
    EXPECT_TRUE(msgpack_hex(instrument("10"), Form::array).ends_with(s("10") + " c3"));
    EXPECT_TRUE(msgpack_hex(instrument(std::nullopt)).starts_with("87 " + s("symbol")));
    for (const auto& info : {instrument(std::nullopt), instrument("10")}) {
        EXPECT_EQ(codec::from_ron<SymbolInfo>(codec::to_ron_pretty(info).value()).value(), info);
        EXPECT_EQ(codec::from_yaml<SymbolInfo>(codec::to_yaml(info).value()).value(), info);
        EXPECT_EQ(codec::from_msgpack<SymbolInfo>(codec::to_msgpack(info).value()).value(), info);
    }
}

const std::string entry_short =
    join({"96", s("BTCUSDT"), "92", s("BTC"), s("USDT"), s("0.01"), s("0.00001"), s("1"), "c0"});
const std::string entry_extra_key =
    join({"88", s("symbol"), s("BTCUSDT"), s("pair"), "92", s("BTC"), s("USDT"), s("price_precision"), s("0.01"),
          s("size_precision"), s("0.00001"), s("contract_size"), "01", s("min_notional"), "c0", s("listed"), "c3",
          s("trading"), "c3"});

const ReadCase<SymbolInfo> entry_cases[] = {
    {"array_too_short", E::msgpack, entry_short, {}, K::invalid_length, "struct Symbol with 7 elements", 6},
    {"unknown_key_skipped", E::msgpack, entry_extra_key, instrument(std::nullopt)},
    {"ron_unknown_field_skipped", E::ron,
     "(symbol: \"BTCUSDT\", pair: (base: \"BTC\", quote: \"USDT\"), listed: true, price_precision: \"0.01\", "
     "size_precision: \"0.00001\", contract_size: \"1\", min_notional: None, trading: true)",
     instrument(std::nullopt)},
    {"ron_missing_trading", E::ron,
     "(symbol: \"BTCUSDT\", pair: (base: \"BTC\", quote: \"USDT\"), price_precision: \"0.01\", "
     "size_precision: \"0.00001\", contract_size: \"1\", min_notional: None)",
     {}, K::missing_field, "trading"},
};

class ReadSymbolCacheEntry : public ::testing::TestWithParam<ReadCase<SymbolInfo>> {};
TEST_P(ReadSymbolCacheEntry, MatchesTable) { expect_read(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Cases, ReadSymbolCacheEntry, ::testing::ValuesIn(entry_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReadSymbolCacheEntry, RonErrorsNameTheStoredRecord) {
    EXPECT_EQ(codec::from_ron<SymbolInfo>("(symbol: \"A\", symbol: \"A\")").error().message_text(),
              "Unexpected duplicate field named `symbol` in `Symbol`");
}

// --- price alert level ---------------------------------------------------

TEST(PriceLevelStoredForm, DirectionByNameAndNoteOrNil) {
    const PriceLevel below{dec("65000.5"), CrossDirection::Below, std::nullopt, true};
    EXPECT_EQ(msgpack_hex(below, Form::array), join({"94", s("65000.5"), "a5 42 65 6c 6f 77", "c0 c3"}));
    EXPECT_EQ(msgpack_hex(below),
              join({"84", s("price"), s("65000.5"), s("direction"), s("Below"), s("note"), "c0", s("one_shot"), "c3"}));
    const PriceLevel empty_note{dec("1"), CrossDirection::Above, std::string{}, false};
    for (const auto& level : {below, empty_note}) {
        EXPECT_EQ(codec::from_ron<PriceLevel>(codec::to_ron_pretty(level).value()).value(), level);
        EXPECT_EQ(codec::from_yaml<PriceLevel>(codec::to_yaml(level).value()).value(), level);
        EXPECT_EQ(codec::from_msgpack<PriceLevel>(codec::to_msgpack(level).value()).value(), level);
    }
}

const std::string level_short = join({"93", s("1"), s("Above"), "c0"});
const std::string level_lower_direction = join({"94", s("1"), s("below"), "c0", "c2"});

const ReadCase<PriceLevel> level_cases[] = {
    {"array_too_short", E::msgpack, level_short, {}, K::invalid_length, "struct PriceLevel with 4 elements", 3},
    {"direction_lower_case", E::msgpack, level_lower_direction, {}, K::unknown_variant, "below", 0, {"Above", "Below"}},
    {"ron_unknown_field_skipped", E::ron, "(price: \"1\", colour: \"red\", direction: Above, note: None, one_shot: false)",
     PriceLevel{dec("1"), CrossDirection::Above, std::nullopt, false}},
};

class ReadPriceLevel : public ::testing::TestWithParam<ReadCase<PriceLevel>> {};
TEST_P(ReadPriceLevel, MatchesTable) { expect_read(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Cases, ReadPriceLevel, ::testing::ValuesIn(level_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- RFC 3339 --------------------------------------------------------------

struct TimeCase {
    std::string_view name, input;
    std::optional<DateTime> value;
};

const sys_days day{2024y / March / 5};
const TimeCase time_cases[] = {
    {"utc", "2024-03-05T07:08:09Z", at(day, 7h + 8min + 9s)},
    {"lower_case_letters", "2024-03-05t07:08:09z", at(day, 7h + 8min + 9s)},
    {"fraction", "2024-03-05T07:08:09.000123Z", at(day, 7h + 8min + 9s + 123us)},
    {"fraction_beyond_nanos_dropped", "2024-03-05T00:00:00.1234567899Z", at(day, 123456789ns)},
    {"offset_east", "2024-03-05T10:08:09+03:00", at(day, 7h + 8min + 9s)},
    {"offset_west_crosses_day", "2024-03-04T23:00:00-08:00", at(day, 7h)},
    {"before_epoch", "1969-12-31T23:59:59.5Z", DateTime{UtcTime{-500ms}}},
    {"no_zone", "2024-03-05T07:08:09", std::nullopt},
    {"space_separator", "2024-03-05 07:08:09Z", std::nullopt},
    {"february_30", "2024-02-30T00:00:00Z", std::nullopt},
    {"hour_24", "2024-03-05T24:00:00Z", std::nullopt},
    {"empty_fraction", "2024-03-05T07:08:09.Z", std::nullopt},
    {"trailing", "2024-03-05T07:08:09Zx", std::nullopt},
    {"beyond_range", "2300-01-01T00:00:00Z", std::nullopt},
    {"number_text", "5", std::nullopt},
};

class ParseRfc3339 : public ::testing::TestWithParam<TimeCase> {};
TEST_P(ParseRfc3339, MatchesTable) {
    const auto& c = GetParam();
    const auto got = parse_rfc3339(c.input);
    ASSERT_EQ(got.has_value(), c.value.has_value()) << (got ? format_rfc3339(*got) : got.error());
    if (got) {
        EXPECT_EQ(*got, *c.value) << format_rfc3339(*got);
    }
}
INSTANTIATE_TEST_SUITE_P(Cases, ParseRfc3339, ::testing::ValuesIn(time_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FormatRfc3339, UtcWithFractionInWholeGroups) {
    EXPECT_EQ(format_rfc3339(at(day, 7h + 8min + 9s)), "2024-03-05T07:08:09Z");
    EXPECT_EQ(format_rfc3339(at(day, 7h + 8min + 9s + 120us)), "2024-03-05T07:08:09.000120Z");
    EXPECT_EQ(format_rfc3339(at(day, 250ms)), "2024-03-05T00:00:00.250Z");
    EXPECT_EQ(format_rfc3339(at(day, 1us)), "2024-03-05T00:00:00.000001Z");
    EXPECT_EQ(format_rfc3339(at(day, 1ns)), "2024-03-05T00:00:00.000000001Z");
    EXPECT_EQ(format_rfc3339(DateTime{UtcTime{-500ms}}), "1969-12-31T23:59:59.500Z");
}

// --- drawing point -------------------------------------------------------

const DrawingPoint point{at(day, 7h), dec("65000.5")};
const std::string t = s("2024-03-05T07:00:00Z");

const std::string point_extra_width = join({"83", s("time"), t, s("width"), "cb 3f f8 00 00 00 00 00 00", s("price"),
                                            s("65000.5")});
const std::string point_no_price = join({"81", s("time"), t});
const std::string point_empty_map = "80";
const std::string point_time_twice = join({"83", s("time"), t, s("time"), t, s("price"), s("1")});
const std::string point_price_twice = join({"83", s("price"), s("1"), s("price"), s("1"), s("time"), t});
const std::string point_array_one = join({"91", t});
const std::string point_array_three = join({"93", t, s("1"), s("x")});
const std::string point_price_integer = join({"92", t, "cd fd e8"});
const std::string point_time_number = join({"92", "05", s("1")});
const std::string point_time_nil = join({"92", "c0", s("1")});
const std::string point_time_bin = join({"92", "c4 01 41", s("1")});
const std::string point_time_bad = join({"92", s("2024-13-01T00:00:00Z"), s("1")});
const std::string point_as_string = s("2024");

const ReadCase<DrawingPoint> point_cases[] = {
    {"map_extra_width_dropped", E::msgpack, point_extra_width, point},
    {"map_without_price", E::msgpack, point_no_price, {}, K::missing_field, "price"},
    {"map_empty_reports_time_first", E::msgpack, point_empty_map, {}, K::missing_field, "time"},
    {"map_time_twice", E::msgpack, point_time_twice, {}, K::duplicate_field, "time"},
    {"map_price_twice", E::msgpack, point_price_twice, {}, K::duplicate_field, "price"},
    {"array_one_element", E::msgpack, point_array_one, {}, K::invalid_length, "struct DrawingPoint with 2 elements", 1},
    {"array_three_elements", E::msgpack, point_array_three, {}, K::length_mismatch, "", 2},
    {"price_as_integer", E::msgpack, point_price_integer, DrawingPoint{at(day, 7h), dec("65000")}},
    {"time_as_number", E::msgpack, point_time_number, {}, K::invalid_type, "an RFC 3339 formatted date and time string"},
    {"time_as_nil", E::msgpack, point_time_nil, {}, K::invalid_type, "an RFC 3339 formatted date and time string"},
    {"time_as_bin", E::msgpack, point_time_bin, {}, K::invalid_type, "an RFC 3339 formatted date and time string"},
    {"time_not_a_date", E::msgpack, point_time_bad, {}, K::custom, "date out of range"},
    {"point_as_string", E::msgpack, point_as_string, {}, K::invalid_type, "struct DrawingPoint"},
    {"ron", E::ron, "(time: \"2024-03-05T07:00:00Z\", price: \"65000.5\")", point},
    {"yaml", E::yaml, "time: 2024-03-05T10:00:00+03:00\nprice: '65000.5'\n", point},
};

class ReadDrawingPoint : public ::testing::TestWithParam<ReadCase<DrawingPoint>> {};
TEST_P(ReadDrawingPoint, MatchesTable) { expect_read(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Cases, ReadDrawingPoint, ::testing::ValuesIn(point_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DrawingPointStoredForm, TimeAsTextAndPriceAsDecimalText) {
    EXPECT_EQ(msgpack_hex(point, Form::array), join({"92", t, s("65000.5")}));
    EXPECT_EQ(codec::to_yaml(point).value(), "time: 2024-03-05T07:00:00Z\nprice: '65000.5'\n");
}

// --- drawings map --------------------------------------------------------

using Drawings = DrawingsMap<ChartDrawings>;

const DrawingsKey btc{{ExchangeName::Binance, MarketType::Spot}, {"BTC", "USDT"}};
const DrawingsKey eth{{ExchangeName::Bybit, MarketType::Futures}, {"ETH", "USDT"}};

TEST(DrawingsStoredForm, ReadsBackInRonAndMessagePack) {
    const Drawings drawings{{btc, {{point, DrawingPoint{at(day, 8h), dec("1")}}, 2, true}}, {eth, {{}, 0, false}}};
    const auto ron = codec::to_ron_pretty(drawings).value();
    EXPECT_EQ(codec::from_ron<Drawings>(ron).value(), drawings) << ron;
    for (const auto form : {Form::map, Form::array})
        EXPECT_EQ(codec::from_msgpack<Drawings>(codec::to_msgpack(drawings, {.record_form = form}).value()).value(),
                  drawings);
}

const std::string btc_array_key = join({"92 92", s("Binance"), s("Spot"), "92", s("BTC"), s("USDT")});
const std::string btc_map_key = join({"82", s("exchange"), "92", s("Binance"), s("Spot"), s("pair"), "82", s("base"),
                                      s("BTC"), s("quote"), s("USDT")});
const std::string same_key_twice = join({"82", btc_array_key, "93 90 01 c2", btc_map_key, "93 90 07 c3"});
const std::string string_key = join({"81", s("BTCUSDT"), "93 90 01 c2"});
const std::string bad_value = join({"82", btc_array_key, "93 90 01 c2", btc_map_key, "92 90 01"});

const ReadCase<Drawings> drawings_cases[] = {
    {"same_key_twice_later_wins", E::msgpack, same_key_twice, Drawings{{btc, {{}, 7, true}}}},
    {"string_key", E::msgpack, string_key, {}, K::invalid_type, "struct DrawingsKey"},
    {"failure_in_a_value_fails_all", E::msgpack, bad_value, {}, K::invalid_length,
     "struct ChartDrawings with 3 elements", 2},
    {"empty_map", E::msgpack, "80", Drawings{}},
};

class ReadDrawings : public ::testing::TestWithParam<ReadCase<Drawings>> {};
TEST_P(ReadDrawings, MatchesTable) { expect_read(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Cases, ReadDrawings, ::testing::ValuesIn(drawings_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
