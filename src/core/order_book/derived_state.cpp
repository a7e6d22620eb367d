// src/core/order_book/derived_state.cpp
#include "core/order_book/derived_state.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <span>
#include <utility>
#include <vector>

#include "core/order_book/alerts.h"
#include "core/order_book/ladder.h"
#include "core/order_book/pending_orders.h"
#include "core/sound/sounds_settings.h"
#include "core/util/clock.h"

namespace quelt_core::order_book {
namespace {

namespace dd = util::decimal_detail;
using exchanges::types::Side;
using exchanges::types::UtcTime;
using util::Decimal;
using util::RoundingStrategy;

std::optional<Decimal> middle(const Decimal& a, const Decimal& b) { return (a + b).checked_div(Decimal{2}); }

// The spread-jump threshold in percent while that alert may sound; none
// while the sounds, the alert or its threshold are off.
std::optional<Decimal> spread_jump_percent() {
    return sound::with_sounds_config([](const storage::config::SoundsConfig& config) -> std::optional<Decimal> {
        const Decimal percent = config.spread_jump_percent;
        if (!config.enabled || !config.spread_jump_alert.enabled || percent <= Decimal{}) return std::nullopt;
        return percent;
    });
}

void follow_spread(LiveOrderBook& book) {
    const Decimal spread = book.best_ask - book.best_bid;
    // Without a positive spread there is nothing to jump from: the first
    // spread after an empty or crossed book raises nothing.
    if (spread <= Decimal{}) {
        book.previous_spread.reset();
        return;
    }
    // An unchanged spread jumped by nothing; the settings lock is skipped.
    if (book.previous_spread && *book.previous_spread != spread) {
        const Decimal previous = *book.previous_spread;
        if (const auto percent = spread_jump_percent()) {
            const auto ratio = (spread - previous).abs().checked_div(previous);
            if (ratio && *ratio * Decimal{100} >= *percent) {
                push_alert_event(book.alert_queue, {BookAlertEvent::SpreadJump{previous, spread}});
            }
        }
    }
    book.previous_spread = spread;
}

// ---- Large-volume levels ---------------------------------------------------

constexpr std::size_t bid_side = 0;
constexpr std::size_t ask_side = 1;

// Beyond every price a side can hold: ticks stay within 96 bits.
constexpr PriceTicks beyond_prices = static_cast<PriceTicks>(dd::kMantissaEnd);

struct ThresholdSettings {
    std::array<bool, 2> on{};
    std::array<Decimal, 2> value{};
};

ThresholdSettings threshold_settings(const OrderBookDisplayConfig& display) {
    return {
        .on = {!display.large_volume_1.is_zero() && display.large_volume_1_alert,
               !display.large_volume_2.is_zero() && display.large_volume_2_alert},
        .value = {display.large_volume_1, display.large_volume_2},
    };
}

Decimal level_value(const Decimal& qty, PriceTicks price, bool in_quote, const PriceGrid& grid) {
    return in_quote ? qty * grid.to_price(price) : qty;
}

std::optional<PriceRange> alert_range(const LiveOrderBook& book) {
    const Decimal& distance = book.settings.display.large_volume_alert_max_distance;
    const auto mid = middle(book.best_bid, book.best_ask);
    if (!mid || distance <= Decimal{} || *mid <= Decimal{}) return std::nullopt;
    const Decimal half = (*mid * distance).checked_div(Decimal{100}).value_or(Decimal::max_value());
    return PriceRange{*mid - half, *mid + half};
}

// The grid price nearest `bound` on the side `rounding` says (Ceiling for a
// lower bound, Floor for an upper one), so comparing ticks is comparing the
// prices with the bound itself.
PriceTicks bound_ticks(const PriceGrid& grid, const Decimal& bound, RoundingStrategy rounding) {
    const Decimal on_grid = bound.scale() > grid.places ? bound.round_dp(grid.places, rounding) : bound;
    if (const auto ticks = grid.to_ticks(on_grid)) return *ticks;
    return on_grid.is_sign_negative() ? -beyond_prices : beyond_prices;
}

// Both ends included; everything without a range.
struct TickRange {
    PriceTicks low = -beyond_prices;
    PriceTicks high = beyond_prices;
};

// The alert range rounded onto the grid; worked out again only when one
// of its inputs moved, since the best prices stay put through most messages.
TickRange alert_tick_range(LiveOrderBook& book) {
    LargeVolumeIndex::Range& cached = book.large_volume_index.range;
    const Decimal& distance = book.settings.display.large_volume_alert_max_distance;
    const PriceGrid& grid = book.price_grid;
    const bool same = cached.known && cached.places == grid.places && cached.best_bid == book.best_bid &&
                      cached.best_ask == book.best_ask && cached.distance == distance;
    if (!same) {
        TickRange ticks;
        if (const auto range = alert_range(book)) {
            ticks = {bound_ticks(grid, range->low, RoundingStrategy::Ceiling),
                     bound_ticks(grid, range->high, RoundingStrategy::Floor)};
        }
        cached = {true, book.best_bid, book.best_ask, distance, grid.places, ticks.low, ticks.high};
    }
    return {cached.low, cached.high};
}

// Both sides are searched the way the book keeps them, best price last, so
// that the edits near the top move few elements: a bid's key is its price,
// an ask's key its negated price, and keys ascend in stored order.
template <std::size_t S>
PriceTicks key_of(PriceTicks price) {
    if constexpr (S == bid_side) {
        return price;
    } else {
        return -price;
    }
}

// The first position in [0, hi) whose key is not below `key`, searched
// downward from `hi`: about 2 log d steps for an answer d places below it.
// Most edits sit near the top of the book, which is the end.
template <class Items, class KeyOf>
std::size_t position_below(const Items& items, PriceTicks key, std::size_t hi, KeyOf key_at) {
    std::size_t step = 1;
    while (hi > 0 && key_at(items[hi - 1]) >= key) {
        const std::size_t lo = hi > step ? hi - step : 0;
        if (key_at(items[lo]) < key) {
            // items[lo] < key <= items[hi - 1]: a binary search in between.
            std::size_t first = lo + 1;
            std::size_t count = hi - 1 - first;
            while (count > 0) {
                const std::size_t half = count / 2;
                if (key_at(items[first + half]) < key) {
                    first += half + 1;
                    count -= half + 1;
                } else {
                    count = half;
                }
            }
            return first;
        }
        if (lo == 0) return 0;
        hi = lo;
        step *= 2;
    }
    return hi;
}

std::uint8_t meets_mask(const Decimal& value, const ThresholdSettings& settings) {
    std::uint8_t mask = 0;
    if (settings.on[0] && value >= settings.value[0]) mask |= 1;
    if (settings.on[1] && value >= settings.value[1]) mask |= 2;
    return mask;
}

void rebuild_levels(std::vector<LargeVolumeIndex::Level>& levels, const BookSide& side,
                    const ThresholdSettings& settings, bool in_quote, const PriceGrid& grid) {
    levels.clear();
    side.for_each_stored([&](PriceTicks price, const LevelEntry& level) {
        const std::uint8_t mask = meets_mask(level_value(level.qty, price, in_quote, grid), settings);
        if (mask != 0) levels.push_back({price, mask});
    });
}

// The touched levels of one side, top first, into the index. Top first,
// every search of the index starts where the previous one ended, so a
// message's edits near the top cost a few steps each; the side itself
// answers a price in one step.
template <std::size_t S>
void replay_changes(LargeVolumeIndex& index, const BookSide& side, const ThresholdSettings& settings, bool in_quote,
                    const PriceGrid& grid) {
    std::vector<PriceTicks>& keys = index.scratch;
    keys.clear();
    for (const PriceTicks price : side.changes().prices()) keys.push_back(key_of<S>(price));
    // Venues list a side's levels best first, which is already this order.
    if (!std::is_sorted(keys.begin(), keys.end(), std::greater<>{})) {
        std::sort(keys.begin(), keys.end(), std::greater<>{});
    }

    std::vector<LargeVolumeIndex::Level>& levels = index.levels[S];
    const auto level_key = [](const LargeVolumeIndex::Level& l) { return key_of<S>(l.price); };
    std::size_t levels_hi = levels.size();
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const PriceTicks key = keys[i];
        if (i > 0 && keys[i - 1] == key) continue;
        const PriceTicks price = key_of<S>(key);
        std::uint8_t mask = 0;
        if (const LevelEntry* level = side.find(price)) {
            mask = meets_mask(level_value(level->qty, price, in_quote, grid), settings);
        }
        levels_hi = position_below(levels, key, levels_hi, level_key);
        const auto at = levels.begin() + static_cast<std::ptrdiff_t>(levels_hi);
        const bool held = levels_hi < levels.size() && level_key(*at) == key;
        if (held && mask != 0) {
            at->meets = mask;
        } else if (held) {
            levels.erase(at);
        } else if (mask != 0) {
            levels.insert(at, {key_of<S>(key), mask});
        }
        // Smaller keys lie below `levels_hi` whichever edit was made.
    }
}

// Brings the index up to the sides: by replaying the levels touched since
// the last step where it can be trusted, else by one walk of the side.
void follow_qualifying_levels(LiveOrderBook& book, const ThresholdSettings& settings, bool in_quote) {
    LargeVolumeIndex& index = book.large_volume_index;
    const PriceGrid& grid = book.price_grid;
    const bool same_settings = index.built && index.places == grid.places && index.in_quote == in_quote &&
                               index.on == settings.on &&
                               (!settings.on[0] || index.thresholds[0] == settings.value[0]) &&
                               (!settings.on[1] || index.thresholds[1] == settings.value[1]);
    for (const std::size_t s : {bid_side, ask_side}) {
        BookSide& side = s == bid_side ? book.bids : book.asks;
        if (!same_settings || side.changes().whole()) {
            rebuild_levels(index.levels[s], side, settings, in_quote, grid);
        } else if (!side.changes().prices().empty()) {
            if (s == bid_side) {
                replay_changes<bid_side>(index, side, settings, in_quote, grid);
            } else {
                replay_changes<ask_side>(index, side, settings, in_quote, grid);
            }
        }
        side.forget_changes();
    }
    index.built = true;
    index.on = settings.on;
    index.thresholds = settings.value;
    index.in_quote = in_quote;
    index.places = grid.places;
}

// The seen sets follow the grid when it grows finer.
void rescale_seen(LargeVolumeSeen& seen, std::uint32_t places) {
    if (seen.places == places) return;
    for (auto* set : {&seen.first_bids, &seen.first_asks, &seen.second_bids, &seen.second_asks}) {
        if (places < seen.places) {
            // A grid never grows coarser under its book; should it, the old
            // prices no longer name levels.
            set->clear();
            continue;
        }
        const auto factor = static_cast<PriceTicks>(dd::kPow10[places - seen.places]);
        for (PriceTicks& price : *set) price *= factor;
    }
    seen.places = places;
}

// The levels of `in_range` that meet threshold `bit` become `seen` (both in
// stored order); gives how many of them `seen` lacked.
template <std::size_t S>
std::size_t replace_seen(std::span<const LargeVolumeIndex::Level> in_range, std::uint8_t bit,
                         std::vector<PriceTicks>& seen, std::vector<PriceTicks>& scratch) {
    scratch.clear();
    std::size_t count = 0;
    std::size_t j = 0;
    for (const auto& level : in_range) {
        if ((level.meets & bit) == 0) continue;
        const PriceTicks key = key_of<S>(level.price);
        while (j < seen.size() && key_of<S>(seen[j]) < key) ++j;
        if (j == seen.size() || seen[j] != level.price) ++count;
        scratch.push_back(level.price);
    }
    if (count != 0 || scratch.size() != seen.size()) seen.swap(scratch);
    return count;
}

// Adds to `counts` the new large levels of side S per enabled threshold and
// replaces the side's seen sets.
template <std::size_t S>
void count_side_levels(LargeVolumeIndex& index, const TickRange& range, const ThresholdSettings& settings,
                       const std::array<std::vector<PriceTicks>*, 2>& seen, std::array<std::size_t, 2>& counts) {
    const auto& levels = index.levels[S];
    const auto level_key = [](const LargeVolumeIndex::Level& l) { return key_of<S>(l.price); };
    // The range in keys; keys are whole numbers, so a key above `high` is
    // one at or above `high` + 1.
    const PriceTicks low = S == bid_side ? range.low : -range.high;
    const PriceTicks high = S == bid_side ? range.high : -range.low;
    const std::size_t last = position_below(levels, high + 1, levels.size(), level_key);
    const std::size_t first = position_below(levels, low, last, level_key);
    const std::span<const LargeVolumeIndex::Level> in_range(levels.data() + first, last - first);
    for (std::size_t k = 0; k < 2; ++k) {
        if (!settings.on[k]) continue;
        counts[k] += replace_seen<S>(in_range, static_cast<std::uint8_t>(1u << k), *seen[k], index.scratch);
    }
}

void push_large_volume_events(std::deque<BookAlertEvent>& queue, std::size_t count, bool second) {
    // Identical events: past a full queue's worth the earlier ones would be
    // pushed out again by the later ones.
    const std::size_t pushed = std::min(count, alert_queue_capacity);
    for (std::size_t i = 0; i < pushed; ++i) push_alert_event(queue, {BookAlertEvent::LargeVolumeLevel{second}});
}

void follow_large_volume_levels(LiveOrderBook& book) {
    const ThresholdSettings settings = threshold_settings(book.settings.display);
    if (!settings.on[0] && !settings.on[1]) return;
    const bool in_quote = book.settings.values_in == CurrencyType::Quote;
    follow_qualifying_levels(book, settings, in_quote);

    LargeVolumeIndex& index = book.large_volume_index;
    LargeVolumeSeen& seen = book.large_volume_seen;
    rescale_seen(seen, book.price_grid.places);
    const TickRange range = alert_tick_range(book);
    std::array<std::size_t, 2> counts{};
    count_side_levels<bid_side>(index, range, settings, {&seen.first_bids, &seen.second_bids}, counts);
    count_side_levels<ask_side>(index, range, settings, {&seen.first_asks, &seen.second_asks}, counts);
    for (std::size_t k = 0; k < 2; ++k) {
        if (settings.on[k]) push_large_volume_events(book.alert_queue, counts[k], k == 1);
    }
}

void follow_trailing_stops(LiveOrderBook& book) {
    if (book.trailing_stops.empty()) return;
    // Best prices of zero (a book that never held levels) give no middle.
    const auto mid = middle(book.best_bid, book.best_ask);
    if (!mid || *mid <= Decimal{}) return;
    for (auto& [order_id, track] : book.trailing_stops) {
        const bool outward = track.side == Side::Sell ? *mid > track.extreme_price : *mid < track.extreme_price;
        if (track.extreme_price.is_zero() || outward) track.extreme_price = *mid;
    }
}

void refresh_after_pruning(LiveOrderBook& book) {
    follow_spread(book);
    follow_large_volume_levels(book);
    follow_trailing_stops(book);
    book.changed = true;
}

// Rows of width `twice_width` / 2 from b up to a, both given doubled; below
// zero or beyond 32 bits counts as none.
std::uint64_t rows_between(PriceTicks twice_a, PriceTicks twice_b, PriceTicks twice_width) {
    const PriceTicks rows = (twice_a - twice_b) / twice_width;
    if (rows < 0 || rows > std::numeric_limits<std::uint32_t>::max()) return 0;
    return static_cast<std::uint64_t>(rows);
}

}  // namespace

void refresh_order_book_derived_state(LiveOrderBook& book, UtcTime now) {
    prune_expired_pending_orders(book.pending_orders, now);
    refresh_after_pruning(book);
}

void refresh_order_book_derived_state(LiveOrderBook& book) {
    if (!book.pending_orders.empty()) prune_expired_pending_orders(book.pending_orders, utc_now(util::real_clock()));
    refresh_after_pruning(book);
}

void auto_centre_ladder(LiveOrderBook& book) {
    const auto grouped_middle = middle(book.grouped_best_bid, book.grouped_best_ask);
    if (!grouped_middle) return;
    if (!book.centre_price) {
        book.centre_price = *grouped_middle;
        return;
    }
    const std::uint64_t visible = book.visible_row_count;
    if (!book.auto_centre || visible == 0 || book.row_count < visible) return;

    const LadderGridTicks grid = ladder_grid_ticks(book);
    // The grid bounds its rows; past that bound the visible rows are no
    // longer a window of them.
    if (grid.row_count < visible) return;
    const auto bid = book.price_grid.to_ticks(book.grouped_best_bid);
    const auto ask = book.price_grid.to_ticks(book.grouped_best_ask);
    if (!bid || !ask) return;

    const auto half = static_cast<PriceTicks>((grid.row_count - visible) / 2);
    const PriceTicks lowest = grid.first + half * grid.step;
    const PriceTicks highest = grid.first + (half + static_cast<PriceTicks>(visible) - 1) * grid.step;
    // Doubled, the middle of two grid prices stays a whole number of ticks.
    const PriceTicks twice_middle = *bid + *ask;
    const PriceTicks twice_width = 2 * grid.step;
    const std::uint64_t threshold = book.settings.auto_center_threshold;
    if (rows_between(twice_middle, 2 * lowest, twice_width) <= threshold ||
        rows_between(2 * highest, twice_middle, twice_width) <= threshold) {
        book.centre_price = *grouped_middle;
    }
}

std::size_t count_new_large_levels(const std::optional<PriceRange>& range, bool in_quote, const BookSide& side,
                                   const PriceGrid& grid, std::vector<PriceTicks>& seen, const Decimal& threshold) {
    std::vector<PriceTicks> now;
    std::size_t count = 0;
    const auto stored_before = [&](PriceTicks a, PriceTicks b) { return side.before(a, b); };
    side.for_each_stored([&](PriceTicks ticks, const LevelEntry& level) {
        const Decimal price = grid.to_price(ticks);
        if (range && (price < range->low || price > range->high)) return;
        const Decimal value = in_quote ? level.qty * price : level.qty;
        if (value < threshold) return;
        now.push_back(ticks);
        if (!std::binary_search(seen.begin(), seen.end(), ticks, stored_before)) ++count;
    });
    seen = std::move(now);
    return count;
}

}  // namespace quelt_core::order_book
