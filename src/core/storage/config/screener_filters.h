// src/core/storage/config/screener_filters.h
#pragma once

// The lists the screener pane filters its rows with, beyond the density
// filters: marks per activity tag and the venues whose densities show. Mark
// lists are lists of (item, mark) pairs, not maps: the order the user gave
// is kept, repeats included.

#include <array>
#include <cstdint>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/describe/enum.hpp>

#include "core/exchanges/types/exchange.h"
#include "core/exchanges/types/market.h"
#include "core/storage/config/density_marks.h"

namespace quelt_core::storage::config {

// The tags of the activity signals. Stored by lower-case names only.
enum class ActivityTag : std::uint8_t { Yorsh, NonYorsh, UniqueTicker, Flat, HasFutures };
BOOST_DESCRIBE_ENUM(ActivityTag, Yorsh, NonYorsh, UniqueTicker, Flat, HasFutures)
struct ActivityTagRules {
    static constexpr std::array names{std::string_view{"yorsh"}, std::string_view{"non_yorsh"},
                                      std::string_view{"unique_ticker"}, std::string_view{"flat"},
                                      std::string_view{"has_futures"}};
};
ActivityTagRules codec_rules(const ActivityTag*);

using TagMarks = std::vector<std::pair<ActivityTag, FilterMark>>;

// The (venue, section) pairs whose densities are shown. Kept sorted so that
// saving the same choice twice gives the same bytes; readers take any order.
using VisibleExchanges = std::set<std::pair<exchanges::types::ExchangeName, exchanges::types::Market>>;

}  // namespace quelt_core::storage::config
