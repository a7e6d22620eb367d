#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

#include "core/codec/debug_text.h"
#include "core/codec/json_reader.h"
#include "core/codec/json_writer.h"
#include "core/codec/msgpack.h"
#include "core/codec/ron.h"
#include "support/hex.h"
#include "core/codec/yaml.h"
#include "core/exchanges/types/exchange.h"
#include "core/exchanges/types/symbol_pair.h"

namespace {

namespace codec = quelt_core::codec;
using quelt_core::exchanges::types::all_exchange_names;
using quelt_core::exchanges::types::all_market_types;
using quelt_core::exchanges::types::Exchange;
using quelt_core::exchanges::types::ExchangeName;
using quelt_core::exchanges::types::MarketType;
using quelt_core::exchanges::types::parse_exchange_name;
using quelt_core::exchanges::types::parse_market_type;
using quelt_core::exchanges::types::SymbolPair;
using quelt_core::exchanges::types::to_string;
using quelt_test::from_hex;
using quelt_test::to_hex;

// The MessagePack string of a short name: fixstr header, then the bytes.
std::string fixstr_hex(std::string_view s) {
    std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(0xa0 | s.size())};
    bytes.insert(bytes.end(), s.begin(), s.end());
    return to_hex(bytes);
}

template <class T>
codec::DecodeResult<T> decode(codec::Encoding encoding, std::string_view input) {
    switch (encoding) {
        case codec::Encoding::yaml: return codec::from_yaml<T>(input);
        case codec::Encoding::ron: return codec::from_ron<T>(input);
        case codec::Encoding::json: return codec::from_json<T>(input);
        case codec::Encoding::msgpack: return codec::from_msgpack<T>(from_hex(input));
    }
    return std::unexpected(codec::DecodeError::custom("no encoding"));
}

class ExchangeNameStoredForms : public ::testing::TestWithParam<ExchangeName> {};

// Every venue, each paired with a market, in every encoding: written by its
// exact stored name and read back unchanged.
TEST_P(ExchangeNameStoredForms, WriteByNameAndReadBack) {
    const ExchangeName name = GetParam();
    const std::string text{to_string(name)};
    const Exchange key{name, all_market_types[static_cast<std::size_t>(name) % all_market_types.size()]};
    const std::string market{to_string(key.market_type)};

    EXPECT_EQ(*codec::to_yaml(name), text + "\n");
    EXPECT_EQ(*codec::to_ron_compact(name), text);
    EXPECT_EQ(*codec::to_json(name), "\"" + text + "\"");
    EXPECT_EQ(to_hex(*codec::to_msgpack(name)), fixstr_hex(text));

    EXPECT_EQ(*codec::to_yaml(key), "name: " + text + "\nmarket_type: " + market + "\n");
    EXPECT_EQ(*codec::to_ron_compact(key), "(name:" + text + ",market_type:" + market + ")");
    EXPECT_EQ(to_hex(*codec::to_msgpack(key, {.record_form = codec::MsgpackRecordForm::array})),
              "92 " + fixstr_hex(text) + " " + fixstr_hex(market));

    EXPECT_EQ(codec::from_yaml<Exchange>(*codec::to_yaml(key)), key);
    EXPECT_EQ(codec::from_ron<Exchange>(*codec::to_ron_pretty(key)), key);
    EXPECT_EQ(codec::from_json<Exchange>(*codec::to_json(key)), key);
    for (const auto form : {codec::MsgpackRecordForm::map, codec::MsgpackRecordForm::array})
        EXPECT_EQ(codec::from_msgpack<Exchange>(*codec::to_msgpack(key, {.record_form = form})), key);
    EXPECT_EQ(codec::from_yaml<ExchangeName>("!" + text), name) << "the name as a tag on an empty value";
    EXPECT_EQ(parse_exchange_name(text), name);
}

INSTANTIATE_TEST_SUITE_P(AllVenues, ExchangeNameStoredForms, ::testing::ValuesIn(all_exchange_names),
                         [](const auto& info) { return std::string(to_string(info.param)); });

TEST(ExchangeStoredForms, NamedAndCompactMessagePackAndDebugTexts) {
    const Exchange key{ExchangeName::Binance, MarketType::Spot};
    EXPECT_EQ(to_hex(*codec::to_msgpack(key)),
              "82 a4 6e 61 6d 65 a7 42 69 6e 61 6e 63 65 ab 6d 61 72 6b 65 74 5f 74 79 70 65 a4 53 70 6f 74");
    EXPECT_EQ(codec::debug_text(key), "Exchange { name: Binance, market_type: Spot }");
    EXPECT_EQ(codec::debug_text(key, codec::DebugStyle::alternate),
              "Exchange {\n    name: Binance,\n    market_type: Spot,\n}");
    EXPECT_EQ(codec::debug_text(ExchangeName::EdgeX), "EdgeX");
    EXPECT_EQ(codec::debug_text(SymbolPair{"BTC", "USDT"}), "SymbolPair { base: \"BTC\", quote: \"USDT\" }");
    EXPECT_EQ(codec::debug_text(SymbolPair{"A\"B", "C"}), "SymbolPair { base: \"A\\\"B\", quote: \"C\" }");
}

TEST(ExchangeStoredForms, MarketNamesSurviveEveryEncoding) {
    for (const auto market : all_market_types) {
        const std::string text{to_string(market)};
        EXPECT_EQ(codec::from_yaml<MarketType>(*codec::to_yaml(market)), market);
        EXPECT_EQ(codec::from_ron<MarketType>(*codec::to_ron_compact(market)), market);
        EXPECT_EQ(codec::from_json<MarketType>(*codec::to_json(market)), market);
        EXPECT_EQ(to_hex(*codec::to_msgpack(market)), fixstr_hex(text));
        EXPECT_EQ(codec::from_msgpack<MarketType>(*codec::to_msgpack(market)), market);
        EXPECT_EQ(parse_market_type(text), market);
    }
}

// An absent venue or market is nil in MessagePack and null in YAML.
TEST(ExchangeStoredForms, AbsentOptionalIsNilOrNull) {
    const std::optional<MarketType> none;
    EXPECT_EQ(to_hex(*codec::to_msgpack(none)), "c0");
    EXPECT_EQ(*codec::to_yaml(none), "null\n");
    EXPECT_EQ(codec::from_msgpack<std::optional<MarketType>>(from_hex("c0")).value(), none);
    EXPECT_EQ(codec::from_yaml<std::optional<ExchangeName>>("null").value(), std::nullopt);
    EXPECT_EQ(codec::from_yaml<std::optional<ExchangeName>>("~").value(), std::nullopt);
    EXPECT_EQ(codec::from_msgpack<std::optional<ExchangeName>>(from_hex("a4 52 65 79 61")).value(), ExchangeName::Reya);
}

struct NameReadCase {
    std::string_view name;
    codec::Encoding encoding;
    std::string_view input;  // MessagePack as hex
    bool market;             // read a MarketType instead of an ExchangeName
    // What comes back: the variant's index, or the error's kind and its key
    // (unknown variant) or expectation (invalid type or value).
    std::optional<std::size_t> index;
    codec::DecodeError::Kind kind = codec::DecodeError::Kind::custom;
    std::string_view detail = "";
};

using K = codec::DecodeError::Kind;
using E = codec::Encoding;

const NameReadCase name_read_cases[] = {
    {"yaml_exact_okx", E::yaml, "Okx", false, 18},
    {"yaml_mixed_case_xpbee", E::yaml, "Xpbee", false, 23},
    {"msgpack_index", E::msgpack, "18", false, 24},
    {"msgpack_bytes", E::msgpack, "c4 03 4f 6b 78", false, 18},
    {"yaml_tagged_market", E::yaml, "!Moex", true, 3},
    {"yaml_case_differs", E::yaml, "Bingx", false, {}, K::unknown_variant, "Bingx"},
    {"yaml_lower_case", E::yaml, "binance", false, {}, K::unknown_variant, "binance"},
    {"yaml_trailing_blank", E::yaml, "'Okx '", false, {}, K::unknown_variant, "Okx "},
    {"ron_upper_case", E::ron, "OKX", false, {}, K::unknown_variant, "OKX"},
    {"ron_other_spelling", E::ron, "KuCoin", false, {}, K::unknown_variant, "KuCoin"},
    {"json_other_spelling", E::json, "\"MEXC\"", false, {}, K::unknown_variant, "MEXC"},
    {"msgpack_other_spelling", E::msgpack, "a5 58 50 42 65 65", false, {}, K::unknown_variant, "XPBee"},
    {"market_lower_case", E::yaml, "spot", true, {}, K::unknown_variant, "spot"},
    {"yaml_number", E::yaml, "5", false, {}, K::invalid_type, "enum ExchangeName"},
    {"yaml_sequence", E::yaml, "[Binance]", false, {}, K::invalid_type, "enum ExchangeName"},
    {"yaml_mapping", E::yaml, "{Binance: 1}", false, {}, K::invalid_type, "enum ExchangeName"},
    {"ron_number", E::ron, "5", false, {}, K::invalid_type, "enum ExchangeName"},
    {"json_number", E::json, "2", false, {}, K::invalid_type, "enum ExchangeName"},
    {"msgpack_map", E::msgpack, "81 a2 58 74 c0", false, {}, K::invalid_type, "enum ExchangeName"},
    {"msgpack_negative", E::msgpack, "ff", false, {}, K::invalid_type, "enum ExchangeName"},
    {"msgpack_index_out_of_range", E::msgpack, "19", false, {}, K::invalid_value, "variant index 0 <= i < 25"},
    {"msgpack_market_index", E::msgpack, "01", true, {}, K::invalid_type, "enum MarketType"},
    {"yaml_market_number", E::yaml, "1", true, {}, K::invalid_type, "enum MarketType"},
};

class ReadVenueOrMarketName : public ::testing::TestWithParam<NameReadCase> {};

TEST_P(ReadVenueOrMarketName, MatchesTable) {
    const auto& c = GetParam();
    std::optional<std::size_t> index;
    std::optional<codec::DecodeError> error;
    if (c.market) {
        auto r = decode<MarketType>(c.encoding, c.input);
        if (r) index = static_cast<std::size_t>(*r);
        else error = r.error();
    } else {
        auto r = decode<ExchangeName>(c.encoding, c.input);
        if (r) index = static_cast<std::size_t>(*r);
        else error = r.error();
    }
    if (c.index) {
        ASSERT_FALSE(error) << error->to_string();
        EXPECT_EQ(index, c.index);
        return;
    }
    ASSERT_TRUE(error) << "read as variant " << *index;
    EXPECT_EQ(error->kind, c.kind) << error->to_string();
    if (c.kind == K::unknown_variant) {
        EXPECT_EQ(error->key, c.detail);
        // The expected names, in index order.
        const std::size_t count = c.market ? all_market_types.size() : all_exchange_names.size();
        ASSERT_EQ(error->alternatives.size(), count);
        EXPECT_EQ(error->alternatives.front(), c.market ? "Spot" : "Alor");
        EXPECT_EQ(error->alternatives.back(), c.market ? "Moex" : "Xt");
    } else {
        EXPECT_EQ(error->expected, c.detail) << error->to_string();
    }
}

INSTANTIATE_TEST_SUITE_P(Names, ReadVenueOrMarketName, ::testing::ValuesIn(name_read_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReadVenueOrMarketName, ErrorTextsQuoteTheFoundValue) {
    EXPECT_EQ(codec::from_yaml<ExchangeName>("[Binance]").error().to_string(),
              "invalid type: sequence, expected enum ExchangeName at line 1 column 1");
    EXPECT_EQ(codec::from_msgpack<ExchangeName>(from_hex("19")).error().to_string(),
              "invalid value: integer `25`, expected variant index 0 <= i < 25");
    EXPECT_TRUE(codec::from_yaml<ExchangeName>("binance").error().to_string().starts_with(
        "unknown variant `binance`, expected one of `Alor`, `Aster`, `Binance`, `BingX`,"));
    // A bad key fails the record that embeds it.
    EXPECT_EQ(codec::from_yaml<Exchange>("name: Binance\nmarket_type: Margin\n").error().kind, K::unknown_variant);
}

TEST(ExchangeKey, EveryVenueAndMarketHashesApart) {
    std::unordered_set<Exchange> keys;
    for (const auto name : all_exchange_names)
        for (const auto market : all_market_types) keys.insert(Exchange{name, market});
    EXPECT_EQ(keys.size(), all_exchange_names.size() * all_market_types.size());
    EXPECT_TRUE(keys.contains(Exchange{ExchangeName::Xt, MarketType::Moex}));
    EXPECT_NE((Exchange{ExchangeName::Okx, MarketType::Spot}), (Exchange{ExchangeName::Okx, MarketType::Futures}));
}

}  // namespace
