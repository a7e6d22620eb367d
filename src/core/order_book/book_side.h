// src/core/order_book/book_side.h
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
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

// Which way a side is kept: bids and asks are both stored with their best
// price last, so the edits that venues send most (near the top) move few
// elements and the best price is read in constant time.
enum class SideKind : std::uint8_t { Bids, Asks };

// Sorted flat storage shared by the raw sides and the grouped sides:
// bids in ascending price, asks in descending price, best price at the end.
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
    void pop_best() { entries_.pop_back(); }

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

// One side's raw levels, price to `LevelEntry`.
using BookSide = FlatSide<LevelEntry>;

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
