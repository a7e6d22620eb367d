#include "core/exchanges/types/symbol_info.h"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "core/codec/debug_text.h"
#include "core/codec/json_reader.h"
#include "core/codec/json_writer.h"
#include "core/codec/msgpack.h"
#include "core/codec/ron.h"
#include "core/codec/yaml.h"

namespace {

namespace codec = quelt_core::codec;
namespace util = quelt_core::util;
using quelt_core::exchanges::types::SymbolInfo;

util::Decimal dec(std::string_view text) { return *util::Decimal::parse(text); }

SymbolInfo instrument(std::optional<std::string_view> min_notional) {
    SymbolInfo info{"BTCUSDT", {"BTC", "USDT"}, dec("0.01"), dec("0.00001"), dec("1"), std::nullopt, true};
    if (min_notional) info.min_notional = dec(*min_notional);
    return info;
}

// The symbols cache keeps these in every stored form: the steps come back
// exact and an absent minimum stays absent.
class SymbolInfoStoredForms : public ::testing::TestWithParam<std::optional<std::string_view>> {};

TEST_P(SymbolInfoStoredForms, ReadBackUnchangedInEveryEncoding) {
    const SymbolInfo info = instrument(GetParam());

    const auto ron = codec::to_ron_compact(info);
    ASSERT_TRUE(ron.has_value());
    EXPECT_EQ(codec::from_ron<SymbolInfo>(*ron), info) << *ron;
    const auto yaml = codec::to_yaml(info);
    ASSERT_TRUE(yaml.has_value());
    EXPECT_EQ(codec::from_yaml<SymbolInfo>(*yaml), info) << *yaml;
    const auto json = codec::to_json(info);
    ASSERT_TRUE(json.has_value());
    EXPECT_EQ(codec::from_json<SymbolInfo>(*json), info) << *json;
    const auto msgpack = codec::to_msgpack(info);
    ASSERT_TRUE(msgpack.has_value());
    EXPECT_EQ(codec::from_msgpack<SymbolInfo>(*msgpack), info);
}

INSTANTIATE_TEST_SUITE_P(Types, SymbolInfoStoredForms,
                         ::testing::Values(std::nullopt, std::optional<std::string_view>{"5.00"}),
                         [](const auto& info) { return std::string(info.param ? "with_min_notional" : "without"); });

TEST(SymbolInfoDebugText, NamesEveryFieldInOrder) {
    EXPECT_EQ(codec::debug_text(instrument("10")),
              "SymbolInfo { symbol: \"BTCUSDT\", pair: SymbolPair { base: \"BTC\", quote: \"USDT\" }, "
              "price_precision: 0.01, size_precision: 0.00001, contract_size: 1, min_notional: Some(10), "
              "trading: true }");
}

}  // namespace
