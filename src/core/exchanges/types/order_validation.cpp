// src/core/exchanges/types/order_validation.cpp
#include "core/exchanges/types/order_validation.h"

#include <string>
#include <variant>

namespace quelt_core::exchanges::types {

namespace {

bool is_positive(const util::Decimal& value) { return value > util::Decimal{}; }

bool is_positive(const TrailOffset& offset) {
    return std::visit([](const auto& kind) { return is_positive(kind.value); }, offset);
}

std::unexpected<Error> refuse(std::string message) { return std::unexpected(Error{std::move(message)}); }

}  // namespace

std::expected<void, Error> validate_order_request(const PlaceOrder& request) {
    if (!is_positive(request.qty)) return refuse("Quantity must be positive");
    if (request.price && !is_positive(*request.price)) return refuse("Price must be positive");
    if (request.trigger_price && !is_positive(*request.trigger_price))
        return refuse("Trigger price must be positive");
    // A trailing stop with a zero or negative distance would trigger at once
    // or never; no venue order should be built from one.
    if (request.trail_offset && !is_positive(*request.trail_offset))
        return refuse("Trail offset must be positive");

    switch (request.order_type) {
        case OrderType::Limit:
        case OrderType::Market:
            return {};
        case OrderType::StopMarket:
        case OrderType::StopLimit:
            if (!request.trigger_price)
                return refuse(std::string(to_string(request.order_type)) + " order requires trigger_price");
            if (request.order_type == OrderType::StopLimit && !request.price)
                return refuse("StopLimit order requires limit price");
            return {};
        case OrderType::TrailingStop:
            if (!request.trail_offset) return refuse("TrailingStop order requires trail_offset");
            return {};
    }
    return {};
}

}  // namespace quelt_core::exchanges::types
