// src/core/cluster/ring.h
#pragma once

// The cluster part of a live book: the trade tape the bars are rebuilt from,
// a restore in flight, and the bars. The order book holds one per market
// that shows cluster cells; every operation on it runs under the book's lock.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include <boost/describe/class.hpp>

#include "core/cluster/bars.h"
#include "core/exchanges/types/public_trade.h"
#include "core/exchanges/types/symbol_info.h"
#include "core/exchanges/types/time_frame.h"
#include "core/util/decimal.h"

namespace quelt_core::cluster {

// The last trades of a market, oldest first, in a fixed ring: once full, a
// push overwrites the oldest trade in place, so the live path allocates
// nothing in the steady state.
class TradeTape {
public:
    static constexpr std::size_t capacity = 20'000;

    [[nodiscard]] std::size_t size() const noexcept { return items_.size(); }
    [[nodiscard]] bool empty() const noexcept { return items_.empty(); }
    // The i-th oldest trade.
    [[nodiscard]] const exchanges::types::PublicTrade& operator[](std::size_t i) const {
        return items_[physical(i)];
    }

    // Appends, removing the oldest trade first when the tape is full.
    void push_back(const exchanges::types::PublicTrade& trade);
    void clear() noexcept;
    // Replaces the contents; only the newest `capacity` trades are kept.
    void assign(std::vector<exchanges::types::PublicTrade> trades);
    // The trades oldest first, as one list.
    [[nodiscard]] std::vector<exchanges::types::PublicTrade> to_vector() const;
    // Lays the ring out oldest first in memory and hands it out for in-place
    // edits that keep or shrink the size (sorting, removing).
    std::vector<exchanges::types::PublicTrade>& make_contiguous();

private:
    [[nodiscard]] std::size_t physical(std::size_t i) const noexcept {
        const std::size_t p = head_ + i;
        return p < items_.size() ? p : p - items_.size();
    }

    std::vector<exchanges::types::PublicTrade> items_;
    // Where the oldest trade sits; nonzero only while the ring is full.
    std::size_t head_ = 0;
};

// The optional cluster part of a live book: the trade tape, a restore in
// flight and the cluster bars. Every operation on it runs under the book's lock.
struct ClusterRing {
    exchanges::types::SymbolInfo symbol_info;
    ClusterBarQueue bars;
    TradeTape tape;
    // Live trades seen since a restore started; present only while one is in
    // flight, and dropped (abandoning the restore) when it would overflow.
    std::optional<std::vector<exchanges::types::PublicTrade>> capture;
    // Written by the cluster-history backfill; cleared when a merge removes
    // the last server cell.
    std::optional<std::uint32_t> server_history_mark;
    std::optional<std::array<std::uint8_t, 16>> server_history_id;
    exchanges::types::TimeFrame time_frame;
    std::uint64_t tick_step = 1;
    std::uint64_t history_bars = 1;
    util::Decimal imbalance_threshold;
    util::Decimal imbalance_min_volume;
    std::uint64_t stacked_min_length = 0;
    bool values_in_quote = false;
    ServerCells server_cells;
    util::Decimal tick_size;
    // Bumped by every restore start and rebuild; an install of another
    // generation is stale.
    std::uint64_t generation = 0;
    bool bars_ready = false;
    bool view_stale = false;

    [[nodiscard]] ClusterBarSettings bar_settings() const {
        return {time_frame, tick_size, tick_step, values_in_quote};
    }
};
BOOST_DESCRIBE_STRUCT(ClusterRing, (),
                      (symbol_info, bars, tape, capture, server_history_mark, server_history_id, time_frame,
                       tick_step, history_bars, imbalance_threshold, imbalance_min_volume, stacked_min_length,
                       values_in_quote, server_cells, tick_size, generation, bars_ready, view_stale))

}  // namespace quelt_core::cluster
