// src/core/price_alerts/price_levels.h
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include <boost/describe/class.hpp>
#include <boost/describe/enum.hpp>

#include "core/codec/record_codec.h"
#include "core/util/decimal.h"

namespace quelt_core::price_alerts {

// Which way the price must move onto a level for its alert to fire.
enum class CrossDirection { Above, Below };
BOOST_DESCRIBE_ENUM(CrossDirection, Above, Below)

// One of the user's price alerts. An absent note and an empty one are
// different values: the file keeps whichever the user left.
struct PriceLevel {
    util::Decimal price;
    CrossDirection direction = CrossDirection::Above;
    std::optional<std::string> note;
    // Retired by the order-book pane once it fired; the books never remove it.
    bool one_shot = false;

    friend bool operator==(const PriceLevel&, const PriceLevel&) = default;
};
BOOST_DESCRIBE_STRUCT(PriceLevel, (), (price, direction, note, one_shot))

// The user's price alerts by symbol text, in the order the user set them.
// Ordered by symbol so the stored file is the same for the same alerts, and
// searchable by a view so a trade's check allocates nothing.
struct PriceLevels {
    std::map<std::string, std::vector<PriceLevel>, std::less<>> levels;

    friend bool operator==(const PriceLevels&, const PriceLevels&) = default;
};
BOOST_DESCRIBE_STRUCT(PriceLevels, (), (levels))

// Whether a move from `previous` to `current` reached one of `alerts`, in
// stored order: Above fires for previous < price <= current, Below for
// previous > price >= current. A move that starts on a level does not
// reach it again.
[[nodiscard]] bool any_level_crossed(const std::vector<PriceLevel>& alerts, const util::Decimal& previous,
                                     const util::Decimal& current) noexcept;

// The process-wide copy of the user's price alerts. The interface thread
// replaces it whole when the user edits alerts; every book's trade stream
// checks it under a short read lock with that book's slot held, so a check
// never takes any other lock and never copies the map.
class SharedPriceLevels {
public:
    void replace(PriceLevels levels);
    // A copy for whoever edits the alerts.
    [[nodiscard]] PriceLevels snapshot() const;
    // Whether a move of `symbol` (exact bytes) reached one of its alerts.
    [[nodiscard]] bool crossed(std::string_view symbol, const util::Decimal& previous,
                               const util::Decimal& current) const;

private:
    mutable std::shared_mutex mutex_;
    PriceLevels levels_;
};

// The one process-wide instance, created on first use.
[[nodiscard]] SharedPriceLevels& global_price_levels();

}  // namespace quelt_core::price_alerts

QUELT_DECLARE_RECORD_CODEC(quelt_core::price_alerts::PriceLevels, ron)
