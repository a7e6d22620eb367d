// src/core/codec/depth_frame.h
#pragma once

// The fast path for a venue's hottest frames: a depth frame read in one pass
// from its text straight to integer ticks on the book's price grid, with no
// parsed document, no record and no decimal parse in between. A venue
// declares the layout of its depth frame beside its described depth record
// (see docs/wire-records.md); the described record stays the road for
// everything the fast path declines, so both must give the same book.

#include <concepts>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/util/decimal.h"

namespace quelt_core::codec {

// Where a depth frame keeps what a book needs. Levels are lists of
// [price, quantity, ...] arrays whose two first items are decimal strings or
// numbers; ids are unsigned integers. An empty key is one the venue does not
// send.
struct DepthFrameLayout {
    std::string_view bids_key;
    std::string_view asks_key;
    // A frame of this stream is a depth frame only when `kind_key` holds the
    // string `kind_value` (other events share the stream); empty: always.
    std::string_view kind_key;
    std::string_view kind_value;
    // One running id per message, or the first and last id it covers, and
    // the last id of the message before.
    std::string_view id_key;
    std::string_view first_id_key;
    std::string_view last_id_key;
    std::string_view prev_last_id_key;
};

// A venue's declaration for its described depth record `Record`:
//
//   template <>
//   struct quelt_core::codec::DepthFastPath<venue::DepthRecord> {
//       static constexpr DepthFrameLayout layout{.bids_key = "b", ...};
//   };
template <class Record>
struct DepthFastPath;

template <class Record>
concept HasDepthFastPath = requires {
    { DepthFastPath<Record>::layout } -> std::convertible_to<DepthFrameLayout>;
};

// One level on the grid: the price as ticks of 10^-places, the quantity
// exact with no trailing zeros in its fraction (zero removes the level).
struct TickLevel {
    util::Int128 price = 0;
    util::Decimal qty;
};

// What the fast path read from one frame. Kept by the stream and reused,
// so a frame in steady state allocates nothing.
struct DepthFrame {
    std::uint32_t places = 0;
    std::optional<std::uint64_t> id;
    std::optional<std::uint64_t> first_id;
    std::optional<std::uint64_t> last_id;
    std::optional<std::uint64_t> prev_last_id;
    std::vector<TickLevel> bids;
    std::vector<TickLevel> asks;
};

enum class DepthFrameRead : std::uint8_t {
    // `out` holds the frame.
    Read,
    // Another event of the stream (its kind is not the declared one).
    OtherEvent,
    // Something the fast path does not take (a price finer than the grid,
    // an exponent, an escaped key, text that is not JSON): read the frame
    // through its described record instead, which also gives the error.
    Declined,
};

// Reads `text` as declared by `layout`, prices on a grid of `places`.
[[nodiscard]] DepthFrameRead read_depth_frame(std::string_view text, const DepthFrameLayout& layout,
                                              std::uint32_t places, DepthFrame& out);

}  // namespace quelt_core::codec
