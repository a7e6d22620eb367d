// src/core/order_book/currency_type.h
#pragma once

// Apart from the settings records so that the small settings headers can
// name the unit without pulling in the whole order-book configuration.

#include <cstdint>

#include <boost/describe/enum.hpp>

namespace quelt_core::order_book {

// How the order-book pane counts volumes.
enum class CurrencyType : std::uint8_t { Base, Quote, Lots };
BOOST_DESCRIBE_ENUM(CurrencyType, Base, Quote, Lots)

}  // namespace quelt_core::order_book
