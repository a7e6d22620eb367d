// src/core/order_book/book_side.h
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/util/decimal.h"

namespace quelt_core::order_book {

// A price as a whole number of units of the book's finest place
// (10^-places): exact, cheap to compare, and 1.50 and 1.5 are one key.
using PriceTicks = util::Int128;

// The exact integer form of one book's prices. `places` starts at the places
// of the price step and grows when a venue sends a finer price; the book then
// rescales every key it holds.
struct PriceGrid {
    std::uint32_t places = 0;
    PriceTicks tick_size_ticks = 1;

    // None when the price needs more places than `places`, or when its ticks
    // would leave the 96-bit range a decimal can be rebuilt from.
    [[nodiscard]] std::optional<PriceTicks> to_ticks(const util::Decimal& price) const noexcept;
    // The places `price` needs, trailing zeros of the fraction ignored.
    [[nodiscard]] static std::uint32_t places_of(const util::Decimal& price) noexcept;
    [[nodiscard]] util::Decimal to_price(PriceTicks ticks) const noexcept;
};

// Row prices of the grouped maps: bids truncate toward zero, asks round up.
[[nodiscard]] PriceTicks bid_row_ticks(PriceTicks price, PriceTicks width) noexcept;
[[nodiscard]] PriceTicks ask_row_ticks(PriceTicks price, PriceTicks width) noexcept;

// The value stored per price in a side.
struct LevelEntry {
    // The id of the message that last set this level; none when it had no id.
    std::optional<std::uint64_t> update_id;
    // Normalised: 1.500 is stored as 1.5.
    util::Decimal qty;
    bool operator==(const LevelEntry&) const = default;
};

// The prices whose levels changed since a follower last caught up, so
// that figures derived from a few levels (the large-volume alerts) need not
// walk the whole side after every message. What cannot be followed level by
// level (a bulk rewrite, a copied or moved side, more changes than are worth
// replaying) marks the whole side instead; a new side starts that way.
class SideChanges {
public:
    // Past this many noted prices a rebuild is as cheap as a replay.
    static constexpr std::size_t max_noted = 256;

    SideChanges() = default;
    // A copy holds levels its follower has never seen.
    SideChanges(const SideChanges&) noexcept {}
    SideChanges& operator=(const SideChanges&) noexcept {
        mark_whole();
        return *this;
    }

    void note(PriceTicks price) {
        if (whole_) return;
        if (prices_.size() == max_noted) {
            mark_whole();
            return;
        }
        prices_.push_back(price);
    }
    void mark_whole() noexcept {
        whole_ = true;
        prices_.clear();
    }
    // The follower has caught up with every change.
    void forget() noexcept {
        whole_ = false;
        prices_.clear();
    }

    bool whole() const noexcept { return whole_; }
    // Touched prices in the order of the edits, repeats included.
    const std::vector<PriceTicks>& prices() const noexcept { return prices_; }

private:
    std::vector<PriceTicks> prices_;
    bool whole_ = true;
};

// Which way a side is kept: bids and asks are both stored with their best
// price last, so the edits that venues send most (near the top) move few
// elements and the best price is read in constant time.
enum class SideKind : std::uint8_t { Bids, Asks };

// Sorted flat storage of the grouped sides: bids in ascending price, asks in
// descending price, best price at the end.
template <class Value>
class FlatSide {
public:
    struct Entry {
        PriceTicks price;
        Value value;
    };

    explicit FlatSide(SideKind kind) : kind_(kind) {}

    SideKind kind() const { return kind_; }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    void clear() { entries_.clear(); }

    // Worst price first, best price last.
    const std::vector<Entry>& entries() const { return entries_; }
    std::vector<Entry>& mutable_entries() { return entries_; }

    const Entry* best() const { return entries_.empty() ? nullptr : &entries_.back(); }

    Value* find(PriceTicks price) {
        const auto it = position(price);
        return it != entries_.end() && it->price == price ? &it->value : nullptr;
    }
    const Value* find(PriceTicks price) const { return const_cast<FlatSide*>(this)->find(price); }

    // The value at `price`, inserted as `Value{}` when absent.
    Value& at(PriceTicks price) {
        auto it = position(price);
        if (it == entries_.end() || it->price != price) it = entries_.insert(it, Entry{price, Value{}});
        return it->value;
    }
    void set(PriceTicks price, Value value) { at(price) = std::move(value); }
    bool erase(PriceTicks price) {
        const auto it = position(price);
        if (it == entries_.end() || it->price != price) return false;
        entries_.erase(it);
        return true;
    }

    // Visits (price, value) in ascending price, whichever the side.
    template <class F>
    void for_each_ascending(F&& visit) const {
        if (kind_ == SideKind::Bids) {
            for (const auto& e : entries_) visit(e.price, e.value);
        } else {
            for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) visit(it->price, it->value);
        }
    }

    // Whether a is stored before b (is further from the top).
    bool before(PriceTicks a, PriceTicks b) const { return kind_ == SideKind::Bids ? a < b : a > b; }

private:
    // The first entry not before `price`, searched from the top: a gallop
    // from the end finds a level k places from the top in about 2 log k steps.
    typename std::vector<Entry>::iterator position(PriceTicks price) {
        if (kind_ == SideKind::Bids) {
            return gallop(price, [](const Entry& e, PriceTicks p) { return e.price < p; });
        }
        return gallop(price, [](const Entry& e, PriceTicks p) { return e.price > p; });
    }

    template <class Less>
    typename std::vector<Entry>::iterator gallop(PriceTicks price, Less less) {
        std::size_t hi = entries_.size();
        std::size_t step = 1;
        while (hi > 0 && !less(entries_[hi - 1], price)) {
            const std::size_t lo = hi > step ? hi - step : 0;
            if (less(entries_[lo], price)) {
                return std::lower_bound(entries_.begin() + static_cast<std::ptrdiff_t>(lo + 1),
                                        entries_.begin() + static_cast<std::ptrdiff_t>(hi), price, less);
            }
            if (lo == 0) return entries_.begin();
            hi = lo;
            step *= 2;
        }
        return entries_.begin() + static_cast<std::ptrdiff_t>(hi);
    }

    SideKind kind_;
    std::vector<Entry> entries_;
};

// One side's raw levels, price to `LevelEntry`. Venues touch the levels near
// the best price far more than the rest, so those live in a window of slots
// indexed by their tick offset from a base near the best price: a lookup, an
// insert or a removal there is one index and one bit. The rare levels beyond
// the window (deep in the book) are kept in a small sorted list. The best
// price is tracked as ticks; the next best after a removal is found by a
// scan of the window's bit words.
class BookSide {
public:
    struct Entry {
        PriceTicks price;
        LevelEntry value;
    };

    // The window's width in ticks, and how much of it lies on the better side
    // of the best price when the window is placed, so that a rising (bids) or
    // falling (asks) market stays inside it for a while.
    static constexpr std::size_t window_ticks = 4096;
    static constexpr std::size_t head_room_ticks = 512;

    explicit BookSide(SideKind kind) : kind_(kind) {}

    SideKind kind() const { return kind_; }
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    void clear();

    // The top level; the pointer stays valid until the next call on the side.
    const Entry* best() const;
    std::optional<PriceTicks> best_price() const {
        return count_ == 0 ? std::nullopt : std::optional<PriceTicks>(best_);
    }

    // The mutable form counts as an edit of the level it finds.
    LevelEntry* find(PriceTicks price);
    const LevelEntry* find(PriceTicks price) const {
        if (const std::size_t i = slot_of(price); i != window_ticks) return occupied(i) ? &slots_[i] : nullptr;
        return far_.empty() ? nullptr : find_far(price);
    }

    void set(PriceTicks price, LevelEntry value);
    bool erase(PriceTicks price);
    void pop_best() {
        if (count_ != 0) erase(best_);
    }

    // Replaces every level: `entries` in stored order (worst first, best
    // last), each price once. The followers of the side start over.
    void assign(std::vector<Entry>&& entries);
    // Every price multiplied by `factor`, for a grid grown finer.
    void rescale(PriceTicks factor);
    // The worst price held (the lowest bid, the highest ask).
    std::optional<PriceTicks> worst_price() const;

    // The levels edited since `forget_changes`.
    const SideChanges& changes() const { return changes_; }
    void forget_changes() { changes_.forget(); }

    // Visits (price, value) in ascending price, whichever the side.
    template <class F>
    void for_each_ascending(F&& visit) const {
        if (kind_ == SideKind::Bids) {
            for_each_stored(visit);
        } else {
            for_each_from_best([&](PriceTicks p, const LevelEntry& v) {
                visit(p, v);
                return true;
            });
        }
    }

    // Visits (price, value) worst first, best last.
    template <class F>
    void for_each_stored(F&& visit) const {
        for (const auto& e : far_) visit(e.price, e.value);
        if (kind_ == SideKind::Bids) {
            for (std::size_t w = 0; w < bits_.size(); ++w) {
                for (std::uint64_t word = bits_[w]; word != 0; word &= word - 1) {
                    const std::size_t i = w * 64 + static_cast<std::size_t>(__builtin_ctzll(word));
                    visit(base_ + static_cast<PriceTicks>(i), slots_[i]);
                }
            }
        } else {
            for (std::size_t w = bits_.size(); w-- > 0;) {
                for (std::uint64_t word = bits_[w]; word != 0; word &= ~(std::uint64_t{1} << (63 - __builtin_clzll(word)))) {
                    const std::size_t i = w * 64 + static_cast<std::size_t>(63 - __builtin_clzll(word));
                    visit(base_ + static_cast<PriceTicks>(i), slots_[i]);
                }
            }
        }
    }

    // Visits (price, value) best first while `visit` returns true.
    template <class F>
    void for_each_from_best(F&& visit) const {
        if (kind_ == SideKind::Bids) {
            for (std::size_t w = bits_.size(); w-- > 0;) {
                for (std::uint64_t word = bits_[w]; word != 0; word &= ~(std::uint64_t{1} << (63 - __builtin_clzll(word)))) {
                    const std::size_t i = w * 64 + static_cast<std::size_t>(63 - __builtin_clzll(word));
                    if (!visit(base_ + static_cast<PriceTicks>(i), slots_[i])) return;
                }
            }
        } else {
            for (std::size_t w = 0; w < bits_.size(); ++w) {
                for (std::uint64_t word = bits_[w]; word != 0; word &= word - 1) {
                    const std::size_t i = w * 64 + static_cast<std::size_t>(__builtin_ctzll(word));
                    if (!visit(base_ + static_cast<PriceTicks>(i), slots_[i])) return;
                }
            }
        }
        for (auto it = far_.rbegin(); it != far_.rend(); ++it) {
            if (!visit(it->price, it->value)) return;
        }
    }

    // Whether a is stored before b (is further from the top).
    bool before(PriceTicks a, PriceTicks b) const { return kind_ == SideKind::Bids ? a < b : a > b; }

private:
    // The slot of `price`, or the window's width when it lies outside.
    std::size_t slot_of(PriceTicks price) const {
        const PriceTicks offset = price - base_;
        return offset >= 0 && offset < static_cast<PriceTicks>(slots_.size()) ? static_cast<std::size_t>(offset)
                                                                               : window_ticks;
    }
    bool occupied(std::size_t i) const { return (bits_[i / 64] >> (i % 64) & 1u) != 0; }
    typename std::vector<Entry>::iterator far_position(PriceTicks price);
    const LevelEntry* find_far(PriceTicks price) const;
    // Moves the window so that `best` sits `head_room_ticks` from its better end.
    void place_window(PriceTicks best);
    // The next best level after the top one at `from` left.
    void find_next_best(PriceTicks from);

    SideKind kind_;
    // The window: slot i holds the level at base_ + i when bit i is set.
    PriceTicks base_ = 0;
    std::vector<LevelEntry> slots_;
    std::vector<std::uint64_t> bits_;
    // The levels beyond the window, worst first; all of them are worse than
    // every level in the window.
    std::vector<Entry> far_;
    std::size_t count_ = 0;
    PriceTicks best_ = 0;
    mutable Entry best_entry_{};
    SideChanges changes_;
    // Working room for moving the window, kept for its memory.
    std::vector<Entry> moving_;
};

// The raw levels that fall into one row of a grouped side. A row of the
// usual one-tick width holds one level, so a small flat list beats a hash map.
struct GroupedLevel {
    std::vector<std::pair<PriceTicks, util::Decimal>> levels;
    // The sum of the quantities in `levels`.
    util::Decimal total;

    void set(PriceTicks price, const util::Decimal& qty);
    // True when the row is left empty.
    bool remove(PriceTicks price);

private:
    void resum();
};

// One side's rows of `tick_step` × `tick_size`, row price to `GroupedLevel`.
using GroupedSide = FlatSide<GroupedLevel>;

}  // namespace quelt_core::order_book
