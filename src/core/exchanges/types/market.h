// src/core/exchanges/types/market.h
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include <boost/describe/enum.hpp>

#include "core/codec/record.h"

namespace quelt_core::exchanges::types {

// The section of an instrument key in the screener's favourites and
// blacklists. Unlike `MarketType` its stored names are lower case, and only
// those: "Spot" names no section.
enum class Market : std::uint8_t { Spot, Futures };
BOOST_DESCRIBE_ENUM(Market, Spot, Futures)

struct MarketRules {
    static constexpr std::array names{std::string_view{"spot"}, std::string_view{"futures"}};
};
MarketRules codec_rules(const Market*);

}  // namespace quelt_core::exchanges::types
