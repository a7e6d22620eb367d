// src/core/exchanges/types/currency_type.h
#pragma once

// The unit volumes are counted in: shared by the settings records, the live
// order book and the panes, so each can name it without the others.

#include <cstdint>

#include <boost/describe/enum.hpp>

namespace quelt_core::exchanges::types {

// How a pane counts volumes.
enum class CurrencyType : std::uint8_t { Base, Quote, Lots };
BOOST_DESCRIBE_ENUM(CurrencyType, Base, Quote, Lots)

}  // namespace quelt_core::exchanges::types
