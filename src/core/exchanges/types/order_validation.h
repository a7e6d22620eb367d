// src/core/exchanges/types/order_validation.h
#pragma once

#include <expected>

#include "core/exchanges/types/error.h"
#include "core/exchanges/types/order.h"

namespace quelt_core::exchanges::types {

// The venue-neutral check every order request passes before it is sent:
// amounts that are given must be positive, and a conditional kind must carry
// the fields it needs. Venue adapters add their own rules after it. The
// first failing rule is the error; nothing is logged here.
[[nodiscard]] std::expected<void, Error> validate_order_request(const PlaceOrder& request);

}  // namespace quelt_core::exchanges::types
