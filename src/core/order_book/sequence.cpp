// src/core/order_book/sequence.cpp
#include "core/order_book/sequence.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>

#include "core/order_book/derived_state.h"
#include "core/util/log.h"

namespace quelt_core::order_book {

namespace {

namespace dd = util::decimal_detail;
using util::Decimal;
using util::UInt128;

util::log::Logger& sequence_log() {
    static auto& lg = util::log::logger("quelt_core::order_book::sequence");
    return lg;
}

using Result = std::expected<void, OrderBookError>;

constexpr const char* bids_missing = "Bids aren't found in the orderbook";
constexpr const char* asks_missing = "Asks aren't found in the orderbook";

UInt128 magnitude(PriceTicks ticks) {
    return ticks < 0 ? UInt128{0} - static_cast<UInt128>(ticks) : static_cast<UInt128>(ticks);
}

// Whether every key of `side` stays within 96 bits once multiplied by `factor`.
bool fits_after_scaling(const GroupedSide& side, UInt128 factor) {
    if (side.empty()) return true;
    const UInt128 limit = (dd::kMantissaEnd - 1) / factor;
    return magnitude(side.entries().front().price) <= limit && magnitude(side.entries().back().price) <= limit;
}
bool fits_after_scaling(const BookSide& side, UInt128 factor) {
    if (side.empty()) return true;
    const UInt128 limit = (dd::kMantissaEnd - 1) / factor;
    return magnitude(*side.best_price()) <= limit && magnitude(*side.worst_price()) <= limit;
}

// Grouped rows straight from a sorted side: row prices are monotone in the
// level price, so rows come out in order.
void rebuild_grouped(const BookSide& side, GroupedSide& grouped, PriceTicks (*row_of)(PriceTicks, PriceTicks),
                     PriceTicks width) {
    // Rows one tick wide are the levels themselves and are not kept.
    if (width == 1) {
        grouped.clear();
        return;
    }
    // Rows are refilled in place so their level lists keep their memory.
    auto& rows = grouped.mutable_entries();
    std::size_t used = 0;
    side.for_each_stored([&](PriceTicks price, const LevelEntry& level) {
        const PriceTicks row = row_of(price, width);
        if (used == 0 || rows[used - 1].price != row) {
            if (used == rows.size()) rows.push_back({row, GroupedLevel{}});
            rows[used].price = row;
            rows[used].value.levels.clear();
            ++used;
        }
        rows[used - 1].value.levels.emplace_back(price, level.qty);
    });
    rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(used), rows.end());
    for (auto& row : rows) {
        const auto& levels = row.value.levels;
        if (levels.size() == 1) {
            row.value.total = levels.front().second;
            continue;
        }
        Decimal total;
        for (const auto& level : levels) total += level.second;
        row.value.total = total;
    }
}

// A venue sent a price finer than the book's grid: move every key the book
// holds to the finer grid. Rare (a step change on the venue), so a full pass
// is fine; nothing changes when a key would leave the range.
Result refine_grid(LiveOrderBook& book, std::uint32_t places) {
    if (places <= book.price_grid.places) return {};
    if (places > Decimal::kMaxScale) return std::unexpected(OrderBookError("Price has too many decimal places"));
    const UInt128 factor = dd::kPow10[places - book.price_grid.places];
    const bool fits = fits_after_scaling(book.bids, factor) && fits_after_scaling(book.asks, factor) &&
                      fits_after_scaling(book.grouped_bids, factor) && fits_after_scaling(book.grouped_asks, factor) &&
                      magnitude(book.price_grid.tick_size_ticks) <= (dd::kMantissaEnd - 1) / factor;
    if (!fits) return std::unexpected(OrderBookError("Price is out of the order book's range"));
    const auto scale = static_cast<PriceTicks>(factor);
    const bool rows_kept = book.row_width_ticks() != 1;
    book.bids.rescale(scale);
    book.asks.rescale(scale);
    book.best_bid_ticks *= scale;
    book.best_ask_ticks *= scale;
    book.price_grid.tick_size_ticks *= scale;
    book.price_grid.places = places;
    if (rows_kept) {
        for (auto* grouped : {&book.grouped_bids, &book.grouped_asks}) {
            for (auto& row : grouped->mutable_entries()) {
                row.price *= scale;
                for (auto& level : row.value.levels) level.first *= scale;
            }
        }
    } else {
        // Rows one tick wide were the levels; on the finer grid they are wider.
        const PriceTicks width = book.row_width_ticks();
        rebuild_grouped(book.bids, book.grouped_bids, &bid_row_ticks, width);
        rebuild_grouped(book.asks, book.grouped_asks, &ask_row_ticks, width);
    }
    return {};
}

std::expected<PriceTicks, OrderBookError> ticks_of(LiveOrderBook& book, const Decimal& price) {
    if (auto ticks = book.price_grid.to_ticks(price)) return *ticks;
    if (auto refined = refine_grid(book, PriceGrid::places_of(price)); !refined) {
        return std::unexpected(refined.error());
    }
    if (auto ticks = book.price_grid.to_ticks(price)) return *ticks;
    return std::unexpected(OrderBookError("Price is out of the order book's range"));
}

// One side's view of the book, so the bid and ask rules are written once:
// `better(a, b)` is true when a is a better price than b on this side.
struct SideRefs {
    BookSide& levels;
    GroupedSide& grouped;
    PriceTicks& best_ticks;
    Decimal& best;
    Decimal& grouped_best;
    PriceTicks (*row)(PriceTicks, PriceTicks);
    bool is_bid;
    const char* missing;

    bool better(PriceTicks a, PriceTicks b) const { return is_bid ? a > b : a < b; }
};

SideRefs bid_side(LiveOrderBook& book) {
    return {book.bids,     book.grouped_bids,     book.best_bid_ticks, book.best_bid,
            book.grouped_best_bid, &bid_row_ticks, true,         bids_missing};
}
SideRefs ask_side(LiveOrderBook& book) {
    return {book.asks,     book.grouped_asks,     book.best_ask_ticks, book.best_ask,
            book.grouped_best_ask, &ask_row_ticks, false,        asks_missing};
}

// The best price and its row, turned into decimals only here, when it moves.
void set_best(const SideRefs& side, PriceTicks ticks, const PriceGrid& grid, PriceTicks width) {
    side.best_ticks = ticks;
    side.best = grid.to_price(ticks);
    side.grouped_best = width == 1 ? side.best : grid.to_price(side.row(ticks, width));
}

void remove_level(const SideRefs& side, PriceTicks price, PriceTicks width) {
    side.levels.erase(price);
    if (width == 1) return;
    const PriceTicks row = side.row(price, width);
    if (GroupedLevel* grouped = side.grouped.find(row); grouped && grouped->remove(price)) side.grouped.erase(row);
}

// A level at a normalised quantity on `own`, then the best price of `own`
// and the uncrossing of `other`. Prices are compared as ticks throughout.
Result apply_level_ticks(LiveOrderBook& book, bool is_bid, PriceTicks price, const Decimal& qty,
                         std::optional<std::uint64_t> update_id) {
    const SideRefs own = is_bid ? bid_side(book) : ask_side(book);
    const SideRefs other = is_bid ? ask_side(book) : bid_side(book);
    const PriceTicks width = book.row_width_ticks();
    const PriceGrid& grid = book.price_grid;

    if (qty.is_zero()) {
        remove_level(own, price, width);
        if (price != own.best_ticks) return {};
        const auto top = own.levels.best_price();
        if (!top) return std::unexpected(OrderBookError(own.missing));
        set_best(own, *top, grid, width);
    } else {
        own.levels.set(price, LevelEntry{update_id, qty});
        if (width != 1) own.grouped.at(own.row(price, width)).set(price, qty);
        if (!own.better(price, own.best_ticks)) return {};
        set_best(own, price, grid, width);
    }

    // While the book is crossed, the other side's top levels at or through
    // our best price are gone on the venue; the first one beyond it becomes
    // the other side's best.
    while (!other.better(own.best_ticks, other.best_ticks)) {
        const auto top = other.levels.best_price();
        if (!top) return std::unexpected(OrderBookError(other.missing));
        if (other.better(own.best_ticks, *top)) {
            set_best(other, *top, grid, width);
            break;
        }
        remove_level(other, *top, width);
    }
    return {};
}

Result apply_level(LiveOrderBook& book, bool is_bid, const BookLevel& level, std::optional<std::uint64_t> update_id) {
    const auto ticks = ticks_of(book, level.price);
    if (!ticks) return std::unexpected(ticks.error());
    return apply_level_ticks(book, is_bid, *ticks, level.qty.is_zero() ? level.qty : level.qty.normalize(), update_id);
}

void mark_gap(LiveOrderBook& book) { book.sync_state = BookSyncState::GapDetected; }

// The levels of a message in order, bids first; the first error marks the book.
Result apply_message_levels(LiveOrderBook& book, const OrderBookUpdate& update, std::optional<std::uint64_t> id) {
    for (const auto& level : update.bids) {
        if (auto r = apply_level(book, true, level, id); !r) {
            mark_gap(book);
            return r;
        }
    }
    for (const auto& level : update.asks) {
        if (auto r = apply_level(book, false, level, id); !r) {
            mark_gap(book);
            return r;
        }
    }
    return {};
}

enum class Verdict { InOrder, Outdated, Gap };

Verdict judge(const UpdateSequence& sequence, std::uint64_t last) {
    using namespace update_sequence;
    // Ids are unsigned 64-bit: last + 1 must not wrap to 0.
    const bool next_exists = last != UINT64_MAX;
    return std::visit(
        [&](const auto& s) -> Verdict {
            using S = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<S, Unsequenced>) {
                return Verdict::InOrder;
            } else if constexpr (std::is_same_v<S, Single>) {
                if (s.id <= last) return Verdict::Outdated;
                return next_exists && s.id == last + 1 ? Verdict::InOrder : Verdict::Gap;
            } else if constexpr (std::is_same_v<S, Range>) {
                if (s.last <= last) return Verdict::Outdated;
                return !next_exists || s.first <= last + 1 ? Verdict::InOrder : Verdict::Gap;
            } else {
                if (s.last <= last) return Verdict::Outdated;
                return s.prev_last == last ? Verdict::InOrder : Verdict::Gap;
            }
        },
        sequence);
}

// One side of a snapshot: its levels as sorted side entries (the last of a
// repeated price wins, quantity zero inserts nothing), and its best price,
// whatever that level's quantity.
struct SnapshotSide {
    std::vector<BookSide::Entry> entries;
    PriceTicks best = 0;
};

std::expected<SnapshotSide, OrderBookError> snapshot_side(LiveOrderBook& book, const std::vector<BookLevel>& levels,
                                                          SideKind kind, std::optional<std::uint64_t> id) {
    SnapshotSide side;
    side.entries.reserve(levels.size());
    const BookSide order(kind);
    bool first = true;
    for (const auto& level : levels) {
        const auto ticks = book.price_grid.to_ticks(level.price);
        if (!ticks) return std::unexpected(OrderBookError("Price is out of the order book's range"));
        if (first || order.before(side.best, *ticks)) side.best = *ticks;
        first = false;
        if (!level.qty.is_zero()) side.entries.push_back({*ticks, LevelEntry{id, level.qty.normalize()}});
    }
    auto& e = side.entries;
    const auto stored_before = [&](const auto& a, const auto& b) { return order.before(a.price, b.price); };
    // Venues send a side best first, the reverse of how it is kept, so a
    // reversal usually does instead of a sort.
    if (!std::is_sorted(e.begin(), e.end(), stored_before)) {
        const bool strictly_reversed =
            std::adjacent_find(e.begin(), e.end(), [&](const auto& a, const auto& b) {
                return !stored_before(b, a);
            }) == e.end();
        if (strictly_reversed) {
            std::reverse(e.begin(), e.end());
        } else {
            std::stable_sort(e.begin(), e.end(), stored_before);
        }
    }
    // Keep the last of each run of equal prices.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < e.size(); ++i) {
        if (i + 1 < e.size() && e[i + 1].price == e[i].price) continue;
        e[kept++] = std::move(e[i]);
    }
    e.resize(kept);
    return side;
}

// Old levels carrying an id newer than the snapshot, in ascending price.
std::vector<BookSide::Entry> newer_than_snapshot(const BookSide& side, std::optional<std::uint64_t> id) {
    std::vector<BookSide::Entry> kept;
    side.for_each_ascending([&](PriceTicks price, const LevelEntry& entry) {
        if (entry.update_id && (!id || *entry.update_id > *id)) kept.push_back({price, entry});
    });
    return kept;
}

struct IdSpan {
    bool any = false;
    std::uint64_t smallest = 0;
    std::uint64_t largest = 0;

    void add(const BookSide& side) {
        side.for_each_stored([&](PriceTicks, const LevelEntry& level) {
            if (!level.update_id) return;
            const std::uint64_t id = *level.update_id;
            smallest = any ? std::min(smallest, id) : id;
            largest = any ? std::max(largest, id) : id;
            any = true;
        });
    }
};

void finish_change(LiveOrderBook& book) {
    refresh_order_book_derived_state(book);
    auto_centre_ladder(book);
}

}  // namespace

std::optional<std::uint64_t> message_id(const UpdateSequence& sequence) noexcept {
    using namespace update_sequence;
    return std::visit(
        [](const auto& s) -> std::optional<std::uint64_t> {
            using S = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<S, Unsequenced>) {
                return std::nullopt;
            } else if constexpr (std::is_same_v<S, Single>) {
                return s.id;
            } else {
                return s.last;
            }
        },
        sequence);
}

Result apply_bid_level(LiveOrderBook& book, const BookLevel& level, std::optional<std::uint64_t> update_id) {
    return apply_level(book, true, level, update_id);
}

Result apply_ask_level(LiveOrderBook& book, const BookLevel& level, std::optional<std::uint64_t> update_id) {
    return apply_level(book, false, level, update_id);
}

Result apply_order_book_snapshot(LiveOrderBook& book, const OrderBookUpdate& update) {
    if (update.bids.empty()) return std::unexpected(OrderBookError("Bids aren't found in orderbook snapshot"));
    if (update.asks.empty()) return std::unexpected(OrderBookError("Asks aren't found in orderbook snapshot"));

    // Every price is brought onto the grid before the book changes, so a
    // price out of range leaves the book as it was.
    std::uint32_t places = book.price_grid.places;
    for (const auto* levels : {&update.bids, &update.asks}) {
        for (const auto& level : *levels) {
            if (level.price.scale() > places) places = std::max(places, PriceGrid::places_of(level.price));
        }
    }
    if (auto refined = refine_grid(book, places); !refined) return refined;
    const std::optional<std::uint64_t> id = message_id(update.sequence);
    auto bids = snapshot_side(book, update.bids, SideKind::Bids, id);
    if (!bids) return std::unexpected(bids.error());
    auto asks = snapshot_side(book, update.asks, SideKind::Asks, id);
    if (!asks) return std::unexpected(asks.error());

    const PriceTicks width = book.row_width_ticks();
    const PriceGrid& grid = book.price_grid;
    set_best(bid_side(book), bids->best, grid, width);
    set_best(ask_side(book), asks->best, grid, width);
    book.last_update_id = id;

    IdSpan old_ids;
    old_ids.add(book.bids);
    old_ids.add(book.asks);
    auto aside_bids = newer_than_snapshot(book.bids, id);
    auto aside_asks = newer_than_snapshot(book.asks, id);

    book.bids.assign(std::move(bids->entries));
    book.asks.assign(std::move(asks->entries));
    rebuild_grouped(book.bids, book.grouped_bids, &bid_row_ticks, width);
    rebuild_grouped(book.asks, book.grouped_asks, &ask_row_ticks, width);

    if (!old_ids.any) {
        book.sync_state = BookSyncState::FreshSnapshot;
    } else if (!id || *id < old_ids.smallest) {
        sequence_log().warn("Orderbook is outdated", {{"symbol", book.symbol_info.symbol}});
        book.sync_state = BookSyncState::GapDetected;
    } else {
        for (const auto& level : aside_bids) {
            if (auto r = apply_level_ticks(book, true, level.price, level.value.qty, level.value.update_id);
                !r) {
                mark_gap(book);
                return r;
            }
        }
        for (const auto& level : aside_asks) {
            if (auto r = apply_level_ticks(book, false, level.price, level.value.qty, level.value.update_id);
                !r) {
                mark_gap(book);
                return r;
            }
        }
        book.last_update_id = std::max(*id, old_ids.largest);
        book.sync_state = BookSyncState::Synced;
    }
    finish_change(book);
    return {};
}

namespace {

// The id rules of one change, then its levels through `apply_levels(id)`.
template <class ApplyLevels>
Result apply_sequenced(LiveOrderBook& book, const UpdateSequence& sequence, ApplyLevels&& apply_levels) {
    const std::optional<std::uint64_t> id = message_id(sequence);
    const bool checking = book.last_update_id && *book.last_update_id != 0;
    const Verdict verdict = checking ? judge(sequence, *book.last_update_id) : Verdict::InOrder;

    if (verdict == Verdict::Outdated) {
        sequence_log().warn("Websocket update is outdated", {{"symbol", book.symbol_info.symbol}});
        return {};
    }
    if (verdict == Verdict::Gap && book.sync_state == BookSyncState::Synced) {
        sequence_log().error("Websocket update is invalid", {{"symbol", book.symbol_info.symbol},
                                                              {"last_id", *book.last_update_id},
                                                              {"event_id", id.value_or(0)}});
        book.sync_state = BookSyncState::GapDetected;
    } else {
        // A book not yet following the venue (fresh, never synced or known
        // to be out of step) keeps taking the stream as it comes.
        book.last_update_id = id;
        if (book.sync_state == BookSyncState::FreshSnapshot) book.sync_state = BookSyncState::Synced;
    }
    if (auto r = apply_levels(id); !r) return r;
    finish_change(book);
    return {};
}

// The levels of a frame read onto a grid of `places`, in order, bids first;
// the first error marks the book.
Result apply_frame_levels(LiveOrderBook& book, const codec::DepthFrame& frame, std::optional<std::uint64_t> id) {
    // A frame read on a finer grid than the book's refines the book; one read
    // on a coarser grid has its prices scaled up to the book's.
    if (auto refined = refine_grid(book, frame.places); !refined) {
        mark_gap(book);
        return refined;
    }
    const auto factor = static_cast<PriceTicks>(dd::kPow10[book.price_grid.places - frame.places]);
    for (const auto& level : frame.bids) {
        if (auto r = apply_level_ticks(book, true, level.price * factor, level.qty, id); !r) {
            mark_gap(book);
            return r;
        }
    }
    for (const auto& level : frame.asks) {
        if (auto r = apply_level_ticks(book, false, level.price * factor, level.qty, id); !r) {
            mark_gap(book);
            return r;
        }
    }
    return {};
}

}  // namespace

Result apply_order_book_update(LiveOrderBook& book, const OrderBookUpdate& update) {
    if (update.is_snapshot) return apply_order_book_snapshot(book, update);
    return apply_sequenced(book, update.sequence,
                           [&](std::optional<std::uint64_t> id) { return apply_message_levels(book, update, id); });
}

UpdateSequence sequence_of(const codec::DepthFrame& frame) noexcept {
    using namespace update_sequence;
    if (frame.prev_last_id && frame.last_id) {
        return Chained{frame.first_id.value_or(0), *frame.last_id, *frame.prev_last_id};
    }
    if (frame.first_id && frame.last_id) return Range{*frame.first_id, *frame.last_id};
    if (frame.id) return Single{*frame.id};
    if (frame.last_id) return Single{*frame.last_id};
    return Unsequenced{};
}

Result apply_depth_frame(LiveOrderBook& book, const codec::DepthFrame& frame) {
    return apply_sequenced(book, sequence_of(frame),
                           [&](std::optional<std::uint64_t> id) { return apply_frame_levels(book, frame, id); });
}

void regroup_order_book(LiveOrderBook& book) {
    const PriceTicks width = book.row_width_ticks();
    rebuild_grouped(book.bids, book.grouped_bids, &bid_row_ticks, width);
    rebuild_grouped(book.asks, book.grouped_asks, &ask_row_ticks, width);
    const PriceGrid& grid = book.price_grid;
    if (const auto top = book.bids.best_price()) book.grouped_best_bid = grid.to_price(bid_row_ticks(*top, width));
    if (const auto top = book.asks.best_price()) book.grouped_best_ask = grid.to_price(ask_row_ticks(*top, width));
}

}  // namespace quelt_core::order_book
