// src/core/exchanges/types/order.h
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <boost/describe/class.hpp>
#include <boost/describe/enum.hpp>
#include <boost/describe/enum_to_string.hpp>

#include "core/codec/record.h"
#include "core/exchanges/types/exchange.h"
#include "core/exchanges/types/symbol_pair.h"
#include "core/util/decimal.h"

namespace quelt_core::exchanges::types {

// The kind of an order. The last three are conditional: they wait for a
// trigger on the venue (or in the terminal) before they become orders.
enum class OrderType : std::uint8_t { Limit, Market, StopMarket, StopLimit, TrailingStop };
BOOST_DESCRIBE_ENUM(OrderType, Limit, Market, StopMarket, StopLimit, TrailingStop)

// The side of requests, orders and trades.
enum class Side : std::uint8_t { Buy, Sell };
BOOST_DESCRIBE_ENUM(Side, Buy, Sell)

// The display text is the variant name: "StopMarket".
[[nodiscard]] inline std::string_view to_string(OrderType order_type) {
    return boost::describe::enum_to_string(order_type, "");
}

namespace trail_offset {
// A distance in price units from the best price reached.
struct Abs {
    static constexpr auto variant_kind = quelt_core::codec::VariantKind::newtype;
    util::Decimal value;
    friend bool operator==(const Abs&, const Abs&) = default;
};
BOOST_DESCRIBE_STRUCT(Abs, (), (value))

// A distance in percent of the best price reached.
struct Percent {
    static constexpr auto variant_kind = quelt_core::codec::VariantKind::newtype;
    util::Decimal value;
    friend bool operator==(const Percent&, const Percent&) = default;
};
BOOST_DESCRIBE_STRUCT(Percent, (), (value))
}  // namespace trail_offset

// How far a trailing stop follows the price; venues differ in which kind
// they accept, so the adapters decide what to do with each.
struct TrailOffset : std::variant<trail_offset::Abs, trail_offset::Percent> {
    using variant::variant;
};

// The unified order request: built by the order-book pane, the chart, the
// tick and some venue order builders, checked by `validate_order_request`,
// then handed with the account key to the adapter.
struct PlaceOrder {
    std::string client_id;
    SymbolPair pair;
    std::optional<util::Decimal> price;  // the limit price
    util::Decimal qty;
    Side side = Side::Buy;
    OrderType order_type = OrderType::Limit;
    std::optional<bool> reduce_only;
    MarketType market_type = MarketType::Spot;
    std::optional<util::Decimal> trigger_price;  // the trigger or stop price
    std::optional<bool> trigger_above;
    std::optional<TrailOffset> trail_offset;

    friend bool operator==(const PlaceOrder&, const PlaceOrder&) = default;
};
BOOST_DESCRIBE_STRUCT(PlaceOrder, (),
                      (client_id, pair, price, qty, side, order_type, reduce_only, market_type, trigger_price,
                       trigger_above, trail_offset))

}  // namespace quelt_core::exchanges::types
