#include "core/exchanges/types/order_validation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/codec/debug_text.h"
#include "core/codec/msgpack.h"
#include "core/codec/ron.h"
#include "core/exchanges/types/order.h"

namespace {

using quelt_core::exchanges::types::OrderType;
using quelt_core::exchanges::types::PlaceOrder;
using quelt_core::exchanges::types::TrailOffset;
using quelt_core::util::Decimal;
namespace types = quelt_core::exchanges::types;
namespace trail = quelt_core::exchanges::types::trail_offset;

Decimal dec(std::string_view text) {
    const auto parsed = Decimal::parse(text);
    EXPECT_TRUE(parsed.has_value()) << text;
    return parsed.value_or(Decimal{});
}

std::optional<Decimal> maybe(std::string_view text) {
    if (text.empty()) return std::nullopt;
    return dec(text);
}

enum class Trail : std::uint8_t { None, Abs, Percent };

struct ValidationCase {
    std::string_view name;
    OrderType order_type;
    std::string_view qty, price, trigger;  // an empty price or trigger is absent
    Trail trail;
    std::string_view trail_value;
    std::string_view error;  // empty when the request passes
};

constexpr ValidationCase validation_cases[] = {
    {"zero_quantity", OrderType::Market, "0", "", "", Trail::None, "", "Quantity must be positive"},
    {"zero_quantity_with_scale", OrderType::Limit, "0.000", "5", "", Trail::None, "", "Quantity must be positive"},
    {"negative_quantity_first_whatever_else", OrderType::StopLimit, "-1", "-1", "-1", Trail::None, "",
     "Quantity must be positive"},
    {"market_bare_passes", OrderType::Market, "1", "", "", Trail::None, "", ""},
    {"market_zero_price", OrderType::Market, "1", "0", "", Trail::None, "", "Price must be positive"},
    {"limit_without_price_passes", OrderType::Limit, "1", "", "", Trail::None, "", ""},
    {"limit_with_price_passes", OrderType::Limit, "0.0000000000000000000000000001", "27000.5", "", Trail::None, "",
     ""},
    {"limit_negative_trigger", OrderType::Limit, "1", "10", "-0.01", Trail::None, "",
     "Trigger price must be positive"},
    {"stop_market_without_trigger", OrderType::StopMarket, "1", "", "", Trail::None, "",
     "StopMarket order requires trigger_price"},
    {"stop_market_with_trigger_passes", OrderType::StopMarket, "1", "", "25000", Trail::None, "", ""},
    {"stop_market_negative_price", OrderType::StopMarket, "1", "-3", "25000", Trail::None, "",
     "Price must be positive"},
    {"stop_limit_without_price", OrderType::StopLimit, "1", "", "25000", Trail::None, "",
     "StopLimit order requires limit price"},
    {"stop_limit_without_either", OrderType::StopLimit, "1", "", "", Trail::None, "",
     "StopLimit order requires trigger_price"},
    {"stop_limit_sign_before_kind", OrderType::StopLimit, "1", "", "0", Trail::None, "",
     "Trigger price must be positive"},
    {"stop_limit_complete_passes", OrderType::StopLimit, "1", "24900", "25000", Trail::None, "", ""},
    {"trailing_without_offset", OrderType::TrailingStop, "1", "", "", Trail::None, "",
     "TrailingStop order requires trail_offset"},
    {"trailing_without_offset_with_trigger", OrderType::TrailingStop, "1", "", "25000", Trail::None, "",
     "TrailingStop order requires trail_offset"},
    {"trailing_abs_passes", OrderType::TrailingStop, "1", "", "", Trail::Abs, "50", ""},
    {"trailing_percent_passes_without_trigger", OrderType::TrailingStop, "1", "", "", Trail::Percent, "0.5", ""},
    {"trailing_negative_trigger", OrderType::TrailingStop, "1", "", "-1", Trail::Abs, "50",
     "Trigger price must be positive"},
    {"trailing_zero_abs_offset", OrderType::TrailingStop, "1", "", "", Trail::Abs, "0",
     "Trail offset must be positive"},
    {"trailing_zero_percent_with_scale", OrderType::TrailingStop, "1", "", "", Trail::Percent, "0.00",
     "Trail offset must be positive"},
    {"trailing_negative_percent", OrderType::TrailingStop, "1", "", "25000", Trail::Percent, "-1",
     "Trail offset must be positive"},
};

PlaceOrder request_of(const ValidationCase& c) {
    PlaceOrder r;
    r.client_id = "t-1";
    r.pair = {"BTC", "USDT"};
    r.order_type = c.order_type;
    r.qty = dec(c.qty);
    r.price = maybe(c.price);
    r.trigger_price = maybe(c.trigger);
    if (c.trail == Trail::Abs) r.trail_offset = trail::Abs{dec(c.trail_value)};
    if (c.trail == Trail::Percent) r.trail_offset = trail::Percent{dec(c.trail_value)};
    return r;
}

class ValidateOrderRequest : public ::testing::TestWithParam<ValidationCase> {};

TEST_P(ValidateOrderRequest, FirstFailingRuleIsTheError) {
    const auto& c = GetParam();
    const PlaceOrder request = request_of(c);
    const auto got = types::validate_order_request(request);
    ASSERT_EQ(got.has_value(), c.error.empty()) << (got ? "passed" : got.error().to_string());
    if (!got) {
        EXPECT_EQ(got.error().to_string(), c.error);
    }
}

INSTANTIATE_TEST_SUITE_P(Order, ValidateOrderRequest, ::testing::ValuesIn(validation_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The request travels in stored pane state and in log lines, so every field,
// the trailing offset's kind included, must survive the codecs.
TEST(PlaceOrderRecord, SurvivesStoredFormsAndPrintsItsKinds) {
    PlaceOrder r;
    r.client_id = "tr-42";
    r.pair = {"ETH", "USDT"};
    r.price = dec("3000.50");
    r.qty = dec("0.010");
    r.side = types::Side::Sell;
    r.order_type = OrderType::TrailingStop;
    r.reduce_only = true;
    r.market_type = types::MarketType::Futures;
    r.trigger_price = dec("2990");
    r.trigger_above = false;
    r.trail_offset = trail::Percent{dec("1.5")};

    const auto packed = quelt_core::codec::to_msgpack(r);
    ASSERT_TRUE(packed.has_value());
    const auto unpacked = quelt_core::codec::from_msgpack<PlaceOrder>(
        std::span<const std::uint8_t>(packed->data(), packed->size()));
    ASSERT_TRUE(unpacked.has_value()) << unpacked.error().to_string();
    EXPECT_EQ(*unpacked, r);

    const auto ron = quelt_core::codec::to_ron_compact(r);
    ASSERT_TRUE(ron.has_value());
    const auto back = quelt_core::codec::from_ron<PlaceOrder>(*ron);
    ASSERT_TRUE(back.has_value()) << back.error().to_string();
    EXPECT_EQ(*back, r);

    const std::string debug = quelt_core::codec::debug_text(r);
    EXPECT_NE(debug.find("order_type: TrailingStop"), std::string::npos) << debug;
    EXPECT_NE(debug.find("trail_offset: Some(Percent(1.5))"), std::string::npos) << debug;
    EXPECT_EQ(types::to_string(OrderType::StopMarket), "StopMarket");
}

}  // namespace
