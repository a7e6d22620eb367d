// src/core/price_alerts/price_levels.cpp
#include "core/price_alerts/price_levels.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace quelt_core::price_alerts {

bool any_level_crossed(const std::vector<PriceLevel>& alerts, const util::Decimal& previous,
                       const util::Decimal& current) noexcept {
    return std::ranges::any_of(alerts, [&](const PriceLevel& alert) {
        switch (alert.direction) {
            case CrossDirection::Above: return previous < alert.price && alert.price <= current;
            case CrossDirection::Below: return previous > alert.price && alert.price >= current;
        }
        return false;
    });
}

void SharedPriceLevels::replace(PriceLevels levels) {
    // The old map is freed after the lock is released, so a reader never
    // waits for a large map's destruction.
    {
        std::unique_lock lock(mutex_);
        std::swap(levels_, levels);
    }
}

PriceLevels SharedPriceLevels::snapshot() const {
    std::shared_lock lock(mutex_);
    return levels_;
}

bool SharedPriceLevels::crossed(std::string_view symbol, const util::Decimal& previous,
                                const util::Decimal& current) const {
    std::shared_lock lock(mutex_);
    const auto found = levels_.levels.find(symbol);
    return found != levels_.levels.end() && any_level_crossed(found->second, previous, current);
}

SharedPriceLevels& global_price_levels() {
    static SharedPriceLevels instance;
    return instance;
}

}  // namespace quelt_core::price_alerts
