// src/core/exchanges/types/oco_order_request.h
#pragma once

#include <optional>
#include <string>

#include "core/exchanges/types/order.h"
#include "core/util/decimal.h"

namespace quelt_core::exchanges::types {

// A one-cancels-the-other pair: a take-profit leg above and a stop leg
// below the price, sharing one quantity.
struct OcoOrderRequest {
    std::string base;
    std::string quote;
    std::string above_client_id;
    std::string below_client_id;
    util::Decimal quantity;
    util::Decimal take_profit_price;
    util::Decimal stop_trigger_price;
    std::optional<util::Decimal> stop_limit_price;
    Side side = Side::Buy;

    friend bool operator==(const OcoOrderRequest&, const OcoOrderRequest&) = default;
};

}  // namespace quelt_core::exchanges::types
