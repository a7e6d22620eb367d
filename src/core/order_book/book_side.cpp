// src/core/order_book/book_side.cpp
#include "core/order_book/book_side.h"

#include <algorithm>

namespace quelt_core::order_book {

namespace {
using util::UInt128;
namespace dd = util::decimal_detail;
}  // namespace

std::optional<PriceTicks> PriceGrid::to_ticks(const util::Decimal& price) const noexcept {
    // Trailing zeros carry no value: 1.50 is 1.5 and fits a one-place grid.
    const util::Decimal& exact = price.scale() > places ? price.normalize() : price;
    if (exact.scale() > places) return std::nullopt;
    const UInt128 magnitude = exact.unsigned_mantissa();
    const std::uint32_t shift = places - exact.scale();
    if (shift != 0 && magnitude > (dd::kMantissaEnd - 1) / dd::kPow10[shift]) return std::nullopt;
    const auto ticks = static_cast<PriceTicks>(magnitude * dd::kPow10[shift]);
    return exact.is_sign_negative() ? -ticks : ticks;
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
