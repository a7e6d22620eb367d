#pragma once

// Binance's order-book records: the REST depth reply and the depth update
// of the "<symbol>@depth@100ms" stream, read through the codec, and the
// depth update's declaration for the fast path that reads a frame's levels
// straight onto a book's grid (core/codec/depth_frame.h).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/describe.hpp>

#include "core/codec/depth_frame.h"
#include "core/util/decimal.h"

namespace binance {

// One price level as a venue sends it: a two-element array [price, qty],
// each a decimal as text or as a number. A level of quantity zero stays.
struct WireBookLevel {
    quelt_core::util::Decimal price;
    quelt_core::util::Decimal qty;
};
BOOST_DESCRIBE_STRUCT(WireBookLevel, (), (price, qty))

// The depth reply; other keys are skipped.
struct BinanceOrderBook {
    std::uint64_t lastUpdateId = 0;
    std::vector<WireBookLevel> bids;
    std::vector<WireBookLevel> asks;
};
BOOST_DESCRIBE_STRUCT(BinanceOrderBook, (), (lastUpdateId, bids, asks))

// A depth update: the ids it covers (U to u) and, on futures streams, the
// last id of the update before (pu).
struct OrderBookUpdate {
    std::string s;
    std::optional<std::uint64_t> E;
    std::uint64_t U = 0;
    std::uint64_t u = 0;
    std::optional<std::uint64_t> pu;
    std::vector<WireBookLevel> b;
    std::vector<WireBookLevel> a;
};
BOOST_DESCRIBE_STRUCT(OrderBookUpdate, (), (s, E, U, u, pu, b, a))

}  // namespace binance

// The same update read in one pass. The stream also carries other events
// ("e" names them), which the fast path hands back untouched.
template <>
struct quelt_core::codec::DepthFastPath<binance::OrderBookUpdate> {
    static constexpr DepthFrameLayout layout{
        .bids_key = "b",
        .asks_key = "a",
        .kind_key = "e",
        .kind_value = "depthUpdate",
        .first_id_key = "U",
        .last_id_key = "u",
        .prev_last_id_key = "pu",
    };
};
