// src/core/order_book/ladder.cpp
#include "core/order_book/ladder.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "core/order_book/live_order_book.h"
#include "core/order_book/pending_orders.h"
#include "core/util/fields.h"

namespace quelt_core::order_book {
namespace {

namespace dd = util::decimal_detail;
using exchanges::types::AccountOrder;
using exchanges::types::Side;
using exchanges::types::UtcTime;
using util::Decimal;
using util::RoundingStrategy;

constexpr std::uint64_t max_tick_step = 1'000'000'000;
// Ticks beyond this cannot become a decimal again; a grid that reaches it
// is absurd, but must stay defined.
constexpr PriceTicks tick_limit = static_cast<PriceTicks>(dd::kMantissaEnd);

PriceTicks clamp_ticks(PriceTicks t) { return std::clamp(t, -tick_limit, tick_limit); }

PriceTicks saturating_mul(PriceTicks a, PriceTicks b) {
    PriceTicks out = 0;
    if (__builtin_mul_overflow(a, b, &out)) return (a < 0) == (b < 0) ? tick_limit : -tick_limit;
    return clamp_ticks(out);
}

PriceTicks floor_div(PriceTicks a, PriceTicks b) {
    PriceTicks q = a / b;
    if (a % b != 0 && (a < 0) != (b < 0)) --q;
    return q;
}

PriceTicks ceil_div(PriceTicks a, PriceTicks b) {
    PriceTicks q = a / b;
    if (a % b != 0 && (a < 0) == (b < 0)) ++q;
    return q;
}

// A price on the book's finest place, rounded the given way when it is finer.
std::optional<PriceTicks> grid_ticks(const PriceGrid& grid, const Decimal& price, RoundingStrategy rounding) {
    if (price.scale() <= grid.places) return grid.to_ticks(price);
    return grid.to_ticks(price.round_dp(grid.places, rounding));
}

std::optional<PriceTicks> floor_to_row(const PriceGrid& grid, const Decimal& price, PriceTicks width) {
    const auto ticks = grid_ticks(grid, price, RoundingStrategy::Floor);
    if (!ticks) return std::nullopt;
    return floor_div(*ticks, width) * width;
}

std::optional<PriceTicks> ceil_to_row(const PriceGrid& grid, const Decimal& price, PriceTicks width) {
    const auto ticks = grid_ticks(grid, price, RoundingStrategy::Ceiling);
    if (!ticks) return std::nullopt;
    return clamp_ticks(ceil_div(*ticks, width) * width);
}

// Row prices as the pane shows them: on the decimals of the instrument's
// step, fewer on a rescaled grid. Every row is a multiple of the row width,
// so dropping places never changes a value.
struct PriceWriter {
    std::uint32_t places = 0;
    PriceTicks divisor = 1;

    Decimal operator()(PriceTicks ticks) const {
        return Decimal::from_scaled(ticks / divisor, places).value_or(Decimal{});
    }
};

std::uint32_t shown_places(const LiveOrderBook& book, std::uint64_t tick_step, PriceTicks width) {
    const std::uint32_t grid_places = book.price_grid.places;
    const std::uint32_t step_places = std::min(grid_places, PriceGrid::places_of(book.tick_size));
    if (tick_step < 10 || !book.settings.dynamic_price_rescale) return step_places;
    std::uint32_t dropped = 0;
    for (std::uint64_t t = tick_step; t >= 10; t /= 10) ++dropped;
    const std::uint32_t target = step_places > dropped ? step_places - dropped : 0;
    // A step such as 0.25 keeps the places it needs: rounding the rows would
    // move them off the grid the grouped levels are kept on.
    return std::max(target, PriceGrid::places_of(book.price_grid.to_price(width)));
}

struct GridForm {
    LadderGrid grid;
    PriceWriter price;
};

// make_grid names every field of the grid; a field added to it must be
// worked out there too.
static_assert(util::fields::names<LadderGrid>() ==
                  std::array<std::string_view, 7>{"centre", "first_price", "step", "row_count", "centre_ticks",
                                                  "first_ticks", "step_ticks"},
              "make_grid sets these fields of the grid");

GridForm make_grid(const LiveOrderBook& book) {
    const LadderGridTicks ticks = ladder_grid_ticks(book);
    const PriceGrid& pg = book.price_grid;
    const std::uint32_t places = shown_places(book, ladder_tick_step(book), ticks.step);
    const PriceWriter price{places, static_cast<PriceTicks>(dd::kPow10[pg.places - places])};
    return GridForm{
        LadderGrid{
            .centre = price(ticks.centre),
            .first_price = price(ticks.first),
            .step = price(ticks.step),
            .row_count = ticks.row_count,
            .centre_ticks = ticks.centre,
            .first_ticks = ticks.first,
            .step_ticks = ticks.step,
        },
        price,
    };
}

// The stop price a followed trailing stop stands at now; none before the
// first price has been seen.
std::optional<Decimal> trailing_stop_price(const TrailingStopTrack& track) {
    if (track.extreme_price.is_zero()) return std::nullopt;
    const auto fraction = track.callback.checked_div(Decimal{100});
    if (!fraction) return std::nullopt;
    // A sell stop trails below the highest price, a buy stop above the lowest.
    const Decimal factor = track.side == Side::Sell ? Decimal{1} - *fraction : Decimal{1} + *fraction;
    return track.extreme_price * factor;
}

Decimal display_price(const LiveOrderBook& book, const AccountOrder& order) {
    if (!book.trailing_stops.empty()) {
        if (const auto it = book.trailing_stops.find(order.order_id); it != book.trailing_stops.end()) {
            if (auto stop = trailing_stop_price(it->second)) return *stop;
        }
    }
    return order.trigger_price.value_or(order.price);
}

// The row an order shows in: prices on the bid side round down to the grid,
// on the ask side up, and inside the spread only an exact row matches.
std::optional<std::size_t> order_row(const LiveOrderBook& book, const LadderGrid& grid, const Decimal& price) {
    std::optional<PriceTicks> ticks;
    if (price <= book.best_bid) {
        ticks = floor_to_row(book.price_grid, price, grid.step_ticks);
    } else if (price >= book.best_ask) {
        ticks = ceil_to_row(book.price_grid, price, grid.step_ticks);
    } else {
        ticks = book.price_grid.to_ticks(price);
    }
    if (!ticks || *ticks < grid.first_ticks) return std::nullopt;
    const PriceTicks offset = *ticks - grid.first_ticks;
    if (offset % grid.step_ticks != 0) return std::nullopt;
    const PriceTicks index = offset / grid.step_ticks;
    if (index >= static_cast<PriceTicks>(grid.row_count)) return std::nullopt;
    return static_cast<std::size_t>(index);
}

PnlZone pnl_zone_of(const LiveOrderBook& book, const Decimal& price) {
    if (!book.position) return PnlZone::None;
    const Decimal& entry = book.position->price;
    const Decimal& amount = book.position->amount;
    if (amount.is_zero()) return PnlZone::None;
    if (amount.is_sign_positive()) {
        const Decimal& bid = book.grouped_best_bid;
        if (entry < price && price < bid) return PnlZone::Profit;
        if (entry > price && price > bid) return PnlZone::Loss;
        return PnlZone::None;
    }
    const Decimal& ask = book.grouped_best_ask;
    if (entry > price && price > ask) return PnlZone::Profit;
    if (entry < price && price < ask) return PnlZone::Loss;
    return PnlZone::None;
}

// The snapshot's fields taken from the book as they are (the prints and the
// stream counter shared, not copied).
constexpr std::tuple snapshot_from_book{
    std::pair{&LadderSnapshot::position, &LiveOrderBook::position},
    std::pair{&LadderSnapshot::best_bid, &LiveOrderBook::best_bid},
    std::pair{&LadderSnapshot::best_ask, &LiveOrderBook::best_ask},
    std::pair{&LadderSnapshot::prints, &LiveOrderBook::prints},
    std::pair{&LadderSnapshot::pane_values, &LiveOrderBook::pane_values},
    std::pair{&LadderSnapshot::stream_counter, &LiveOrderBook::stream_counter},
};

// The snapshot's fields the builder works out.
constexpr std::array<std::string_view, 10> snapshot_worked_out{
    "rows", "prints_above", "prints_below", "volume_scale", "pending_buy_volume", "pending_sell_volume", "grid",
    "lots_instrument", "volume_mode", "auto_centre_off"};

constexpr bool every_snapshot_field_decided() {
    std::vector<std::string_view> decided(snapshot_worked_out.begin(), snapshot_worked_out.end());
    std::apply(
        [&](const auto&... take) {
            (decided.push_back(util::fields::name_of_member<LadderSnapshot>(take.first)), ...);
        },
        snapshot_from_book);
    return util::fields::names_every_field<LadderSnapshot>(decided);
}
static_assert(every_snapshot_field_decided(),
              "every field of the snapshot is taken from the book or worked out by the builder");

// Which side's running volume a row belongs to.
enum class RowSide : std::int8_t { Bid = -1, Spread = 0, Ask = 1 };

class LadderBuilder {
public:
    LadderBuilder(const LiveOrderBook& book, UtcTime now)
        : book_(book), now_(now), bid_rows_(book, SideKind::Bids), ask_rows_(book, SideKind::Asks) {}

    LadderSnapshot build() {
        GridForm form = make_grid(book_);
        snap_.grid = form.grid;
        snap_.lots_instrument = is_lots_instrument(book_.symbol_info.symbol);
        snap_.volume_mode = snap_.lots_instrument ? CurrencyType::Lots : book_.settings.values_in;
        in_quote_ = snap_.volume_mode == CurrencyType::Quote;
        gbb_ = grid_ticks(book_.price_grid, book_.grouped_best_bid, RoundingStrategy::Floor).value_or(0);
        gba_ = grid_ticks(book_.price_grid, book_.grouped_best_ask, RoundingStrategy::Ceiling).value_or(0);

        fill_rows(form.price);
        sum_cumulative();
        apply_marked_price();
        place_user_orders();
        sum_pending_volumes();
        snap_.volume_scale = volume_scale();
        split_outside_prints();

        std::apply([&](const auto&... take) { ((snap_.*take.first = book_.*take.second), ...); },
                   snapshot_from_book);
        snap_.auto_centre_off = !book_.auto_centre;
        return std::move(snap_);
    }

private:
    PriceTicks row_ticks(std::size_t i) const {
        return snap_.grid.first_ticks + static_cast<PriceTicks>(i) * snap_.grid.step_ticks;
    }
    Decimal volume_of(const LadderRow& row) const { return in_quote_ ? row.notional : row.qty; }
    Decimal volume_of(const GroupedRow& level) const {
        return in_quote_ ? level.notional(book_.price_grid) : level.total();
    }

    void fill_rows(const PriceWriter& price) {
        const std::size_t n = snap_.grid.row_count;
        snap_.rows.resize(n);
        sides_.assign(n, RowSide::Spread);
        const bool has_bids = !bid_rows_.empty();
        const bool has_asks = !ask_rows_.empty();
        for (std::size_t i = 0; i < n; ++i) {
            LadderRow& row = snap_.rows[i];
            const PriceTicks t = row_ticks(i);
            row.price = price(t);
            const auto bid = has_bids ? bid_rows_.find(t) : std::nullopt;
            const auto ask = has_asks ? ask_rows_.find(t) : std::nullopt;
            // A row with a level on both sides (a crossed book) shows neither.
            if (bid && !ask) {
                row.kind = t == gbb_ ? LadderRowKind::BestBid : LadderRowKind::Bid;
                row.qty = bid->total();
                row.notional = bid->notional(book_.price_grid);
            } else if (ask && !bid) {
                row.kind = t == gba_ ? LadderRowKind::BestAsk : LadderRowKind::Ask;
                row.qty = ask->total();
                row.notional = ask->notional(book_.price_grid);
            }
            if (!book_.print_positions.empty()) {
                if (const auto it = book_.print_positions.find(row.price); it != book_.print_positions.end()) {
                    row.print_position = it->second;
                }
            }
            row.pnl_zone = pnl_zone_of(book_, row.price);
            if (has_asks && t >= gba_) sides_[i] = RowSide::Ask;
            if (has_bids && t <= gbb_) sides_[i] = RowSide::Bid;
        }
    }

    // Each side runs outward from its best price; the levels between the
    // best price and the first shown row are summed first, so a scrolled
    // ladder still shows the depth from the top of the book.
    void sum_cumulative() {
        const std::size_t n = snap_.rows.size();
        if (!ask_rows_.empty()) {
            Decimal sum;
            ask_rows_.for_each_from_best([&](const GroupedRow& r) {
                if (r.price >= snap_.grid.first_ticks) return false;
                sum += volume_of(r);
                return true;
            });
            for (std::size_t i = 0; i < n; ++i) {
                if (sides_[i] != RowSide::Ask) continue;
                sum += volume_of(snap_.rows[i]);
                snap_.rows[i].cumulative = sum;
            }
        }
        if (!bid_rows_.empty()) {
            Decimal sum;
            const PriceTicks highest = row_ticks(n - 1);
            bid_rows_.for_each_from_best([&](const GroupedRow& r) {
                if (r.price <= highest) return false;
                sum += volume_of(r);
                return true;
            });
            for (std::size_t i = n; i-- > 0;) {
                if (sides_[i] != RowSide::Bid) continue;
                sum += volume_of(snap_.rows[i]);
                snap_.rows[i].cumulative = sum;
            }
        }
    }

    // The depth between the marked price and each row: the signed volume
    // from the best price to the marked price against the row's signed
    // cumulative volume (asks positive, bids negative).
    void apply_marked_price() {
        if (!book_.marked_price) return;
        const auto marked = floor_to_row(book_.price_grid, *book_.marked_price, snap_.grid.step_ticks);
        if (!marked) return;
        Decimal to_marked;
        if (!ask_rows_.empty() && *marked >= gba_) {
            ask_rows_.for_each_from_best([&](const GroupedRow& r) {
                if (r.price > *marked) return false;
                to_marked += volume_of(r);
                return true;
            });
        } else if (!bid_rows_.empty() && *marked <= gbb_) {
            bid_rows_.for_each_from_best([&](const GroupedRow& r) {
                if (r.price < *marked) return false;
                to_marked -= volume_of(r);
                return true;
            });
        }
        for (std::size_t i = 0; i < snap_.rows.size(); ++i) {
            LadderRow& row = snap_.rows[i];
            const Decimal signed_cumulative = sides_[i] == RowSide::Bid ? -row.cumulative : row.cumulative;
            row.depth_offset = (signed_cumulative - to_marked).abs();
        }
    }

    bool hidden(const AccountOrder& order) const {
        return cancels_.order_ids.contains(order.order_id) ||
               (order.client_id && cancels_.client_ids.contains(*order.client_id));
    }

    void place_user_orders() {
        cancels_ = pending_cancel_ids(book_.pending_orders, now_);
        for (const auto& order : book_.user_orders) {
            if (hidden(order)) continue;
            if (const auto row = order_row(book_, snap_.grid, display_price(book_, order))) {
                snap_.rows[*row].orders.push_back(order);
            }
        }
    }

    void sum_pending_volumes() {
        for (const auto& entry : book_.pending_orders) {
            if (entry.cancel || hidden(entry.order) || !pending_order_alive(entry, now_)) continue;
            const Decimal volume = in_quote_ ? entry.order.qty * entry.order.price : entry.order.qty;
            (entry.order.side == Side::Buy ? snap_.pending_buy_volume : snap_.pending_sell_volume) += volume;
        }
    }

    Decimal volume_scale() const {
        const auto& display = book_.settings.display;
        if (!display.auto_volume_fill) return display.manual_volume_fill;
        std::vector<Decimal> volumes;
        volumes.reserve(snap_.rows.size());
        for (const auto& row : snap_.rows) {
            if (row.kind != LadderRowKind::Empty) volumes.push_back(volume_of(row));
        }
        if (volumes.empty()) return Decimal{};
        const Decimal position = (book_.settings.max_volume_percentile * Decimal{volumes.size()}).ceil();
        std::size_t index = volumes.size() - 1;
        if (position.is_sign_negative()) {
            index = 0;
        } else if (const auto whole = position.to_u64(); whole && *whole < volumes.size()) {
            index = static_cast<std::size_t>(*whole);
        }
        std::nth_element(volumes.begin(), volumes.begin() + static_cast<std::ptrdiff_t>(index), volumes.end());
        return volumes[index];
    }

    void split_outside_prints() {
        if (book_.print_positions.empty() || snap_.rows.empty()) return;
        const Decimal& lowest = snap_.rows.front().price;
        const Decimal& highest = snap_.rows.back().price;
        for (const auto& [price, position] : book_.print_positions) {
            if (price > highest) {
                snap_.prints_above.push_back({price, position});
            } else if (price < lowest) {
                snap_.prints_below.push_back({price, position});
            }
        }
    }

    const LiveOrderBook& book_;
    UtcTime now_;
    GroupedRows bid_rows_;
    GroupedRows ask_rows_;
    LadderSnapshot snap_;
    std::vector<RowSide> sides_;
    PendingCancelIds cancels_;
    bool in_quote_ = false;
    PriceTicks gbb_ = 0;
    PriceTicks gba_ = 0;
};

}  // namespace


std::uint64_t ladder_tick_step(const LiveOrderBook& book) noexcept {
    return std::clamp<std::uint64_t>(book.tick_step, 1, max_tick_step);
}

std::uint64_t ladder_row_count(const LiveOrderBook& book) noexcept {
    return std::clamp(book.row_count, min_row_count, max_row_count);
}

Decimal ladder_step(const LiveOrderBook& book) noexcept { return Decimal{ladder_tick_step(book)} * book.tick_size; }

LadderGridTicks ladder_grid_ticks(const LiveOrderBook& book) {
    const PriceGrid& pg = book.price_grid;
    const std::uint64_t tick_step = ladder_tick_step(book);
    // Bounded so that no row arithmetic below can overflow, whatever the step.
    const PriceTicks width = saturating_mul(static_cast<PriceTicks>(tick_step), pg.tick_size_ticks);

    PriceTicks centre = 0;
    if (book.centre_price) {
        centre = floor_to_row(pg, *book.centre_price, width).value_or(0);
    } else {
        // The middle of the two grouped best prices, rounded down: halving
        // and flooring in one division keeps it exact.
        const PriceTicks bid = grid_ticks(pg, book.grouped_best_bid, RoundingStrategy::Floor).value_or(0);
        const PriceTicks ask = grid_ticks(pg, book.grouped_best_ask, RoundingStrategy::Floor).value_or(0);
        centre = floor_div(bid + ask, 2 * width) * width;
    }

    const std::uint64_t rows = ladder_row_count(book);
    std::uint64_t half_ticks = 0;
    if (__builtin_mul_overflow(rows / 2, tick_step, &half_ticks)) {
        half_ticks = std::numeric_limits<std::uint64_t>::max();
    }
    const PriceTicks below = saturating_mul(static_cast<PriceTicks>(half_ticks), pg.tick_size_ticks);
    return LadderGridTicks{.centre = centre, .first = clamp_ticks(centre - below), .step = width, .row_count = rows};
}

LadderGrid ladder_grid(const LiveOrderBook& book) { return make_grid(book).grid; }

LadderSnapshot build_ladder_snapshot(const LiveOrderBook& book, UtcTime now) {
    return LadderBuilder(book, now).build();
}

}  // namespace quelt_core::order_book
