#include "core/storage/keys.h"

#include <initializer_list>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/exchanges/types/stored_form_test_support.h"

namespace {

using namespace stored_form_test;
using quelt_core::exchanges::types::Exchange;
using quelt_core::exchanges::types::ExchangeName;
using quelt_core::exchanges::types::Market;
using quelt_core::exchanges::types::MarketType;
using quelt_core::storage::BlacklistKey;
using quelt_core::storage::CacheKey;
using quelt_core::storage::DrawingsKey;
using quelt_core::storage::FavoriteKey;
using quelt_core::storage::PrintsInstrumentKey;
using quelt_core::util::Decimal;
using Form = codec::MsgpackRecordForm;

Decimal dec(std::string_view text) { return *Decimal::parse(text); }

// The MessagePack str of a text, as hex.
std::string s(std::string_view text) { return to_hex(codec::to_msgpack(std::string(text)).value()); }

std::string join(std::initializer_list<std::string> parts) {
    std::string out;
    for (const auto& p : parts) out += (out.empty() ? "" : " ") + p;
    return out;
}

const BlacklistKey blacklisted{"BTCUSDT", ExchangeName::Binance, Market::Futures};
const FavoriteKey favorite{"ETHUSDT", ExchangeName::Bybit, Market::Spot, dec("0.5")};
const CacheKey cache_key{{ExchangeName::Okx, MarketType::Futures}, "BTC-USDT-SWAP"};
const DrawingsKey drawings_key{{ExchangeName::Binance, MarketType::Spot}, {"BTC", "USDT"}};

TEST(InstrumentKeyStoredForm, MessagePackBytesInBothRecordForms) {
    EXPECT_EQ(msgpack_hex(blacklisted, Form::array), join({"93", s("BTCUSDT"), s("Binance"), s("futures")}));
    EXPECT_EQ(msgpack_hex(blacklisted),
              join({"83", s("symbol"), s("BTCUSDT"), s("exchange"), s("Binance"), s("market"), s("futures")}));
    // The prints screener's key is stored exactly like the blacklist's.
    EXPECT_EQ(msgpack_hex(PrintsInstrumentKey{"BTCUSDT", ExchangeName::Binance, Market::Futures}),
              msgpack_hex(blacklisted));
    // Lower-case section and the price as text, never "Spot" or a float.
    EXPECT_EQ(msgpack_hex(favorite, Form::array), join({"94", s("ETHUSDT"), s("Bybit"), s("spot"), s("0.5")}));
    EXPECT_EQ(msgpack_hex(favorite),
              join({"84", s("symbol"), s("ETHUSDT"), s("exchange"), s("Bybit"), s("market"), s("spot"), s("price"),
                    s("0.5")}));
}

TEST(InstrumentKeyStoredForm, YamlMappingsInDeclarationOrder) {
    EXPECT_EQ(codec::to_yaml(blacklisted).value(), "symbol: BTCUSDT\nexchange: Binance\nmarket: futures\n");
    EXPECT_EQ(codec::to_yaml(cache_key).value(),
              "exchange:\n  name: Okx\n  market_type: Futures\nsymbol: BTC-USDT-SWAP\n");
    EXPECT_EQ(codec::to_yaml(favorite).value(), "symbol: ETHUSDT\nexchange: Bybit\nmarket: spot\nprice: '0.5'\n");
}

template <class T>
void expect_round_trips(const T& value) {
    const auto yaml = codec::to_yaml(value).value();
    EXPECT_EQ(codec::from_yaml<T>(yaml).value(), value) << yaml;
    const auto ron = codec::to_ron_pretty(value).value();
    EXPECT_EQ(codec::from_ron<T>(ron).value(), value) << ron;
    for (const auto form : {Form::map, Form::array}) {
        const auto bytes = codec::to_msgpack(value, {.record_form = form}).value();
        EXPECT_EQ(codec::from_msgpack<T>(bytes).value(), value) << to_hex(bytes);
    }
}

TEST(InstrumentKeyStoredForm, EveryKeyReadsBackInEveryEncoding) {
    expect_round_trips(blacklisted);
    expect_round_trips(PrintsInstrumentKey{"SOL_USDT", ExchangeName::Gate, Market::Spot});
    expect_round_trips(favorite);
    expect_round_trips(cache_key);
    expect_round_trips(drawings_key);
    expect_round_trips(std::set<FavoriteKey>{favorite, {"BTCUSDT", ExchangeName::Binance, Market::Futures, dec("1")}});
}

const std::vector<std::string> market_names{"spot", "futures"};

const std::string fav_map_no_price =
    join({"91 83", s("symbol"), s("ETHUSDT"), s("exchange"), s("Bybit"), s("market"), s("spot")});
const std::string fav_map_extra_note =
    join({"91 85", s("symbol"), s("ETHUSDT"), s("note"), s("hi"), s("exchange"), s("Bybit"), s("market"), s("spot"),
          s("price"), s("0.5")});
const std::string fav_array_three = join({"91 93", s("ETHUSDT"), s("Bybit"), s("spot")});
const std::string fav_price_integer = join({"91 94", s("ETHUSDT"), s("Bybit"), s("spot"), "05"});
const std::string fav_price_float = join({"91 94", s("ETHUSDT"), s("Bybit"), s("spot"), "cb 3f e0 00 00 00 00 00 00"});
const std::string fav_market_capital = join({"91 94", s("ETHUSDT"), s("Bybit"), s("Spot"), s("0.5")});
const std::string fav_missing_all_but_price = join({"91 81", s("price"), s("0.5")});
const std::string fav_bare_string = join({"91", s("ETHUSDT")});
const std::string fav_nil = "91 c0";
// A header claiming a million keys over a few bytes of input.
const std::string fav_million = join({"dd 00 0f 42 40 94", s("ETHUSDT"), s("Bybit"), s("spot"), s("0.5")});

const ReadCase<std::vector<FavoriteKey>> favorite_list_cases[] = {
    {"empty_list", E::msgpack, "90", std::vector<FavoriteKey>{}},
    {"map_without_price", E::msgpack, fav_map_no_price, {}, K::missing_field, "price"},
    {"map_extra_key_dropped", E::msgpack, fav_map_extra_note, std::vector{favorite}},
    {"first_missing_in_order", E::msgpack, fav_missing_all_but_price, {}, K::missing_field, "symbol"},
    {"array_too_short", E::msgpack, fav_array_three, {}, K::invalid_length, "struct FavoriteKey with 4 elements", 3},
    {"price_as_integer", E::msgpack, fav_price_integer,
     std::vector{FavoriteKey{"ETHUSDT", ExchangeName::Bybit, Market::Spot, dec("5")}}},
    {"price_as_float", E::msgpack, fav_price_float, std::vector{favorite}},
    {"market_in_capitals", E::msgpack, fav_market_capital, {}, K::unknown_variant, "Spot", 0, market_names},
    {"bare_string_element", E::msgpack, fav_bare_string, {}, K::invalid_type, "struct FavoriteKey"},
    {"nil_element", E::msgpack, fav_nil, {}, K::invalid_type, "struct FavoriteKey"},
    {"header_beyond_input", E::msgpack, fav_million, {}, K::syntax, ""},
};

class ReadFavoriteKeys : public ::testing::TestWithParam<ReadCase<std::vector<FavoriteKey>>> {};
TEST_P(ReadFavoriteKeys, MatchesTable) { expect_read(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Cases, ReadFavoriteKeys, ::testing::ValuesIn(favorite_list_cases),
                         [](const auto& info) { return std::string(info.param.name); });

const std::string bl_symbol_twice =
    join({"91 84", s("symbol"), s("A"), s("symbol"), s("A"), s("exchange"), s("Okx"), s("market"), s("spot")});
const std::string bl_array_two = join({"91 92", s("A"), s("Okx")});
const std::string bl_array_four = join({"91 94", s("A"), s("Okx"), s("spot"), s("x")});
const std::string bl_missing_market = join({"91 82", s("symbol"), s("A"), s("exchange"), s("Okx")});
const std::string bl_lower_venue = join({"91 93", s("A"), s("okx"), s("spot")});

const ReadCase<std::vector<BlacklistKey>> blacklist_cases[] = {
    {"symbol_twice_even_equal", E::msgpack, bl_symbol_twice, {}, K::duplicate_field, "symbol"},
    {"array_too_short", E::msgpack, bl_array_two, {}, K::invalid_length, "struct BlacklistKey with 3 elements", 2},
    {"array_too_long", E::msgpack, bl_array_four, {}, K::length_mismatch, "", 3},
    {"missing_market", E::msgpack, bl_missing_market, {}, K::missing_field, "market"},
    {"venue_in_lower_case", E::msgpack, bl_lower_venue, {}, K::unknown_variant, "okx"},
};

class ReadBlacklistKeys : public ::testing::TestWithParam<ReadCase<std::vector<BlacklistKey>>> {};
TEST_P(ReadBlacklistKeys, MatchesTable) { expect_read(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Cases, ReadBlacklistKeys, ::testing::ValuesIn(blacklist_cases),
                         [](const auto& info) { return std::string(info.param.name); });

const ReadCase<FavoriteKey> favorite_text_cases[] = {
    {"yaml_extra_key_skipped", E::yaml, "symbol: ETHUSDT\nnote: [1, 2]\nexchange: Bybit\nmarket: spot\nprice: 0.5\n",
     favorite},
    {"yaml_empty_value", E::yaml, "", {}, K::missing_field, "symbol"},
    // Unlike the other instrument keys, a favourite written as a null is refused.
    {"yaml_null_refused", E::yaml, "~\n", {}, K::invalid_type, "struct FavoriteKey"},
    {"yaml_market_twice", E::yaml, "symbol: A\nmarket: spot\nmarket: spot\n", {}, K::duplicate_field, "market"},
    {"yaml_missing_price", E::yaml, "symbol: A\nexchange: Okx\nmarket: spot\n", {}, K::missing_field, "price"},
    {"yaml_market_capital", E::yaml, "symbol: A\nexchange: Okx\nmarket: Futures\nprice: 1\n", {}, K::unknown_variant,
     "Futures", 0, market_names},
    {"ron_fields", E::ron, "(symbol: \"ETHUSDT\", exchange: Bybit, market: spot, price: \"0.5\")", favorite},
    {"ron_market_capital", E::ron, "(symbol: \"A\", exchange: Okx, market: Spot, price: \"1\")", {},
     K::unknown_variant, "Spot", 0, market_names},
};

class ReadFavoriteKeyText : public ::testing::TestWithParam<ReadCase<FavoriteKey>> {};
TEST_P(ReadFavoriteKeyText, MatchesTable) { expect_read(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Cases, ReadFavoriteKeyText, ::testing::ValuesIn(favorite_text_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReadInstrumentKeyText, RonNamesTheFoundMarketAndBothVariants) {
    const auto r = codec::from_ron<BlacklistKey>("(symbol: \"A\", exchange: Okx, market: Spot)");
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message_text(),
              "Unexpected variant named `Spot` in enum `Market`, expected either `spot` or `futures` instead");
    EXPECT_EQ(codec::from_msgpack<FavoriteKey>(from_hex(fav_market_capital.substr(3))).error().message_text(),
              "unknown variant `Spot`, expected `spot` or `futures`");
}

const std::string dk_one = join({"91 92", s("Binance"), s("Spot")});
const std::string dk_three = join({"93 92", s("Binance"), s("Spot"), "92", s("BTC"), s("USDT"), s("x")});
const std::string dk_map_pair_twice =
    join({"82", s("pair"), "92", s("BTC"), s("USDT"), s("pair"), "92", s("BTC"), s("USDT")});
const std::string dk_map_empty = "80";
const std::string dk_string = s("Binance");
const std::string dk_map_no_pair = join({"81", s("exchange"), "92", s("Binance"), s("Spot")});
const std::string dk_map_exchange_twice =
    join({"82", s("exchange"), "92", s("Binance"), s("Spot"), s("exchange"), "92", s("Binance"), s("Spot")});

const ReadCase<DrawingsKey> drawings_key_cases[] = {
    {"array_empty", E::msgpack, "90", {}, K::invalid_length, "struct DrawingsKey with 2 elements", 0},
    {"array_one", E::msgpack, dk_one, {}, K::invalid_length, "struct DrawingsKey with 2 elements", 1},
    {"array_three", E::msgpack, dk_three, {}, K::length_mismatch, "", 2},
    {"map_pair_twice", E::msgpack, dk_map_pair_twice, {}, K::duplicate_field, "pair"},
    {"map_exchange_twice", E::msgpack, dk_map_exchange_twice, {}, K::duplicate_field, "exchange"},
    {"map_empty_reports_exchange_first", E::msgpack, dk_map_empty, {}, K::missing_field, "exchange"},
    {"map_without_pair", E::msgpack, dk_map_no_pair, {}, K::missing_field, "pair"},
    {"string_key", E::msgpack, dk_string, {}, K::invalid_type, "struct DrawingsKey"},
};

class ReadDrawingsKey : public ::testing::TestWithParam<ReadCase<DrawingsKey>> {};
TEST_P(ReadDrawingsKey, MatchesTable) { expect_read(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Cases, ReadDrawingsKey, ::testing::ValuesIn(drawings_key_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReadCacheKey, EveryFieldIsRequired) {
    const auto r = codec::from_yaml<CacheKey>("symbol: BTCUSDT\n");
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind, K::missing_field);
    EXPECT_EQ(r.error().key, "exchange");
}

}  // namespace
