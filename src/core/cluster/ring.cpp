// src/core/cluster/ring.cpp
#include "core/cluster/ring.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "core/util/fields.h"

namespace quelt_core::cluster {

using exchanges::types::PublicTrade;

namespace {

// ClusterRing::bar_settings builds the settings positionally on the hot
// path; a field added to the settings must be added there too.
struct BarSettingsFromRing {
    static constexpr std::array<std::string_view, 0> skip{};
    static constexpr bool partial_source = true;
};
static_assert(util::fields::copy_plan_complete<ClusterBarSettings, ClusterRing, BarSettingsFromRing>());
static_assert(util::fields::names<ClusterBarSettings>() ==
                  std::array<std::string_view, 4>{"time_frame", "tick_size", "tick_step", "values_in_quote"},
              "bar_settings lists these fields in this order");

}  // namespace

void TradeTape::push_back(const PublicTrade& trade) {
    if (items_.size() < capacity) {
        items_.push_back(trade);
        return;
    }
    items_[head_] = trade;
    head_ = head_ + 1 == capacity ? 0 : head_ + 1;
}

void TradeTape::clear() noexcept {
    items_.clear();
    head_ = 0;
}

void TradeTape::assign(std::vector<PublicTrade> trades) {
    if (trades.size() > capacity) {
        trades.erase(trades.begin(), trades.end() - static_cast<std::ptrdiff_t>(capacity));
    }
    items_ = std::move(trades);
    head_ = 0;
}

std::vector<PublicTrade> TradeTape::to_vector() const {
    std::vector<PublicTrade> out;
    out.reserve(items_.size());
    out.insert(out.end(), items_.begin() + static_cast<std::ptrdiff_t>(head_), items_.end());
    out.insert(out.end(), items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(head_));
    return out;
}

std::vector<PublicTrade>& TradeTape::make_contiguous() {
    if (head_ != 0) {
        std::rotate(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(head_), items_.end());
        head_ = 0;
    }
    return items_;
}

}  // namespace quelt_core::cluster
