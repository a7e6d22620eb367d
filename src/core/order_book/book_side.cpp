// src/core/order_book/book_side.cpp
#include "core/order_book/book_side.h"

#include <algorithm>
#include <utility>

namespace quelt_core::order_book {

namespace {
using util::UInt128;
namespace dd = util::decimal_detail;
}  // namespace

std::optional<PriceTicks> PriceGrid::to_ticks(const util::Decimal& price) const noexcept {
    const UInt128 mantissa = price.unsigned_mantissa();
    const std::uint32_t scale = price.scale();
    UInt128 magnitude = 0;
    if (scale > places) {
        // Trailing zeros carry no value: 1.50 is 1.5 and fits a one-place grid.
        const UInt128 divisor = dd::kPow10[scale - places];
        if (mantissa <= UINT64_MAX && divisor <= UINT64_MAX) {
            // Venues' prices fit 64 bits: one machine division instead of a 128-bit one.
            const auto small = static_cast<std::uint64_t>(mantissa);
            const auto small_divisor = static_cast<std::uint64_t>(divisor);
            if (small % small_divisor != 0) return std::nullopt;
            magnitude = small / small_divisor;
        } else {
            if (mantissa % divisor != 0) return std::nullopt;
            magnitude = mantissa / divisor;
        }
    } else {
        const std::uint32_t shift = places - scale;
        if (mantissa > dd::kUpscaleLimit[shift]) return std::nullopt;
        magnitude = mantissa * dd::kPow10[shift];
        if (magnitude >= dd::kMantissaEnd) return std::nullopt;
    }
    const auto ticks = static_cast<PriceTicks>(magnitude);
    return price.is_sign_negative() ? -ticks : ticks;
}

std::uint32_t PriceGrid::places_of(const util::Decimal& price) noexcept { return price.normalize().scale(); }

util::Decimal PriceGrid::to_price(PriceTicks ticks) const noexcept {
    // Ticks are kept within the 96-bit range, so this always succeeds.
    return util::Decimal::from_scaled(ticks, places).value_or(util::Decimal{});
}

PriceTicks bid_row_ticks(PriceTicks price, PriceTicks width) noexcept { return price / width * width; }

PriceTicks ask_row_ticks(PriceTicks price, PriceTicks width) noexcept {
    PriceTicks quotient = price / width;
    // Division truncates toward zero, which is already the ceiling below zero.
    if (price > 0 && price % width != 0) ++quotient;
    return quotient * width;
}

void BookSide::clear() {
    std::fill(bits_.begin(), bits_.end(), std::uint64_t{0});
    far_.clear();
    count_ = 0;
    changes_.mark_whole();
}

const BookSide::Entry* BookSide::best() const {
    if (count_ == 0) return nullptr;
    best_entry_.price = best_;
    best_entry_.value = *find(best_);
    return &best_entry_;
}

std::vector<BookSide::Entry>::iterator BookSide::far_position(PriceTicks price) {
    if (kind_ == SideKind::Bids) {
        return std::lower_bound(far_.begin(), far_.end(), price,
                                [](const Entry& e, PriceTicks p) { return e.price < p; });
    }
    return std::lower_bound(far_.begin(), far_.end(), price, [](const Entry& e, PriceTicks p) { return e.price > p; });
}

LevelEntry* BookSide::find(PriceTicks price) {
    LevelEntry* found = const_cast<LevelEntry*>(std::as_const(*this).find(price));
    if (found) changes_.note(price);
    return found;
}

const LevelEntry* BookSide::find_far(PriceTicks price) const {
    const auto it = const_cast<BookSide*>(this)->far_position(price);
    return it != far_.end() && it->price == price ? &it->value : nullptr;
}

void BookSide::set(PriceTicks price, LevelEntry value) {
    changes_.note(price);
    if (count_ == 0 || before(best_, price)) {
        // A new best price: the window follows it when it leaves the window.
        if (count_ == 0 || slot_of(price) == window_ticks) place_window(price);
        best_ = price;
    }
    if (const std::size_t i = slot_of(price); i != window_ticks) {
        std::uint64_t& word = bits_[i / 64];
        const std::uint64_t bit = std::uint64_t{1} << (i % 64);
        if ((word & bit) == 0) ++count_;
        word |= bit;
        slots_[i] = std::move(value);
        return;
    }
    const auto it = far_position(price);
    if (it != far_.end() && it->price == price) {
        it->value = std::move(value);
        return;
    }
    far_.insert(it, Entry{price, std::move(value)});
    ++count_;
}

bool BookSide::erase(PriceTicks price) {
    if (count_ == 0) return false;
    if (const std::size_t i = slot_of(price); i != window_ticks) {
        std::uint64_t& word = bits_[i / 64];
        const std::uint64_t bit = std::uint64_t{1} << (i % 64);
        if ((word & bit) == 0) return false;
        word &= ~bit;
    } else {
        const auto it = far_position(price);
        if (it == far_.end() || it->price != price) return false;
        far_.erase(it);
    }
    changes_.note(price);
    --count_;
    if (count_ != 0 && price == best_) find_next_best(price);
    return true;
}

void BookSide::find_next_best(PriceTicks from) {
    // The best is always inside the window, and every level beyond the
    // window is worse than every level inside it.
    const std::size_t at = slot_of(from);
    if (kind_ == SideKind::Bids) {
        // Downward from the slot below `at`.
        for (std::size_t w = at / 64 + 1; w-- > 0;) {
            std::uint64_t word = bits_[w];
            if (w == at / 64) word &= (std::uint64_t{1} << (at % 64)) - 1;
            if (word != 0) {
                best_ = base_ + static_cast<PriceTicks>(w * 64 + 63 - static_cast<std::size_t>(__builtin_clzll(word)));
                return;
            }
        }
    } else {
        for (std::size_t w = at / 64; w < bits_.size(); ++w) {
            std::uint64_t word = bits_[w];
            if (w == at / 64) word &= at % 64 == 63 ? 0 : ~((std::uint64_t{2} << (at % 64)) - 1);
            if (word != 0) {
                best_ = base_ + static_cast<PriceTicks>(w * 64 + static_cast<std::size_t>(__builtin_ctzll(word)));
                return;
            }
        }
    }
    // The window is empty: the best of the far levels takes it over.
    best_ = far_.back().price;
    place_window(best_);
}

void BookSide::place_window(PriceTicks best) {
    constexpr auto width = static_cast<PriceTicks>(window_ticks);
    constexpr auto head = static_cast<PriceTicks>(head_room_ticks);
    const PriceTicks base = kind_ == SideKind::Bids ? best - (width - head - 1) : best - head;
    if (slots_.empty()) {
        slots_.resize(window_ticks);
        bits_.assign(window_ticks / 64, 0);
    }
    if (count_ == 0) {
        base_ = base;
        return;
    }
    // Every level in stored order: the far ones, then the window's.
    moving_.clear();
    for_each_stored([&](PriceTicks price, const LevelEntry& value) { moving_.push_back({price, value}); });
    std::fill(bits_.begin(), bits_.end(), std::uint64_t{0});
    far_.clear();
    base_ = base;
    for (auto& e : moving_) {
        if (const std::size_t i = slot_of(e.price); i != window_ticks) {
            bits_[i / 64] |= std::uint64_t{1} << (i % 64);
            slots_[i] = std::move(e.value);
        } else {
            far_.push_back(std::move(e));
        }
    }
}

void BookSide::assign(std::vector<Entry>&& entries) {
    std::fill(bits_.begin(), bits_.end(), std::uint64_t{0});
    far_.clear();
    count_ = 0;
    changes_.mark_whole();
    if (entries.empty()) return;
    best_ = entries.back().price;
    place_window(best_);
    for (auto& e : entries) {
        if (const std::size_t i = slot_of(e.price); i != window_ticks) {
            bits_[i / 64] |= std::uint64_t{1} << (i % 64);
            slots_[i] = std::move(e.value);
        } else {
            far_.push_back(std::move(e));
        }
    }
    count_ = entries.size();
}

void BookSide::rescale(PriceTicks factor) {
    std::vector<Entry> entries;
    entries.reserve(count_);
    for_each_stored([&](PriceTicks price, const LevelEntry& value) { entries.push_back({price * factor, value}); });
    assign(std::move(entries));
}

std::optional<PriceTicks> BookSide::worst_price() const {
    std::optional<PriceTicks> worst;
    for_each_stored([&](PriceTicks price, const LevelEntry&) {
        if (!worst) worst = price;
    });
    return worst;
}

void GroupedLevel::set(PriceTicks price, const util::Decimal& qty) {
    const auto it = std::find_if(levels.begin(), levels.end(), [&](const auto& l) { return l.first == price; });
    if (it != levels.end()) {
        it->second = qty;
    } else {
        levels.emplace_back(price, qty);
    }
    resum();
}

bool GroupedLevel::remove(PriceTicks price) {
    const auto it = std::find_if(levels.begin(), levels.end(), [&](const auto& l) { return l.first == price; });
    if (it == levels.end()) return levels.empty();
    levels.erase(it);
    resum();
    return levels.empty();
}

void GroupedLevel::resum() {
    if (levels.size() == 1) {
        total = levels.front().second;
        return;
    }
    util::Decimal sum;
    for (const auto& level : levels) sum += level.second;
    total = sum;
}

}  // namespace quelt_core::order_book
