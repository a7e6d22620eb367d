// src/core/cluster/view.cpp
#include "core/cluster/view.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "core/cluster/bars.h"
#include "core/cluster/ring.h"
#include "core/util/fields.h"

namespace quelt_core::cluster {
namespace {

using util::Decimal;

struct ImbalanceRule {
    Decimal step;
    Decimal threshold;
    Decimal min_volume;
};

// A neighbour that is missing, or empty on the compared side, never makes an
// imbalance.
void mark_imbalances(const ClusterBar& bar, const ImbalanceRule& rule, std::vector<ClusterViewCell>& cells) {
    for (auto& cell : cells) {
        if (cell.ask >= rule.min_volume) {
            const auto* below = bar.find_cell(cell.price - rule.step);
            cell.buy_imbalance = below != nullptr && below->bid > Decimal{} && cell.ask >= below->bid * rule.threshold;
        }
        if (cell.bid >= rule.min_volume) {
            const auto* above = bar.find_cell(cell.price + rule.step);
            cell.sell_imbalance = above != nullptr && above->ask > Decimal{} && cell.bid >= above->ask * rule.threshold;
        }
    }
}

// Maximal runs of list neighbours that all carry the flag, whatever their
// price distance; cells are highest first.
void collect_runs(const std::vector<ClusterViewCell>& cells, bool ClusterViewCell::*flag, bool is_buy,
                  std::uint64_t min_length, std::vector<StackedImbalance>& out) {
    std::size_t i = 0;
    while (i < cells.size()) {
        if (!(cells[i].*flag)) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < cells.size() && cells[end].*flag) ++end;
        const std::uint64_t length = end - i;
        if (length >= min_length) out.push_back({cells[i].price, cells[end - 1].price, length, is_buy});
        i = end;
    }
}

// A drawn cell is the bar's cell under its price, with the imbalance marks
// worked out here.
struct ViewCellFromCell {
    static constexpr std::array<std::string_view, 3> skip{"price", "sell_imbalance", "buy_imbalance"};
};

// A column is the bar's summary; its cells, runs and running delta are
// worked out here.
struct ColumnFromBar {
    static constexpr std::array<std::string_view, 3> skip{"cells", "stacked", "cumulative_delta"};
};

// The view takes the ring's instrument and placement; the ring's other
// state stays behind.
struct ViewFromRing {
    static constexpr std::array<std::string_view, 3> skip{"columns", "max_cumulative_delta", "min_cumulative_delta"};
    static constexpr bool partial_source = true;
};

ClusterColumn column_of(const ClusterBar& bar, const ImbalanceRule& rule, std::uint64_t stacked_min_length) {
    ClusterColumn column;
    column.cells.reserve(bar.cells.size());
    for (const auto& [price, cell] : bar.cells) {
        ClusterViewCell& drawn = column.cells.emplace_back();
        drawn.price = price;
        util::fields::copy_same_named<ViewCellFromCell>(drawn, cell);
    }
    mark_imbalances(bar, rule, column.cells);
    std::reverse(column.cells.begin(), column.cells.end());
    if (stacked_min_length > 0) {
        collect_runs(column.cells, &ClusterViewCell::sell_imbalance, false, stacked_min_length, column.stacked);
        collect_runs(column.cells, &ClusterViewCell::buy_imbalance, true, stacked_min_length, column.stacked);
    }
    util::fields::copy_same_named<ColumnFromBar>(column, bar);
    return column;
}

}  // namespace

std::optional<ClusterView> build_cluster_view(ClusterRing& ring) {
    if (!ring.view_stale) return std::nullopt;
    ring.view_stale = false;

    const ImbalanceRule rule{ring.tick_size * Decimal(ring.tick_step), ring.imbalance_threshold,
                             ring.imbalance_min_volume};
    ClusterView view;
    util::fields::copy_same_named<ViewFromRing>(view, ring);
    view.columns.reserve(ring.bars.size());
    Decimal cumulative;
    for (const auto& bar : ring.bars) {
        auto column = column_of(bar, rule, ring.stacked_min_length);
        cumulative += bar.delta;
        column.cumulative_delta = cumulative;
        view.max_cumulative_delta = std::max(view.max_cumulative_delta, cumulative);
        view.min_cumulative_delta = std::min(view.min_cumulative_delta, cumulative);
        view.columns.push_back(std::move(column));
    }
    return view;
}

}  // namespace quelt_core::cluster
