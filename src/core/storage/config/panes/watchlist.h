// src/core/storage/config/panes/watchlist.h
#pragma once

// The watchlist-pane defaults of the settings: how often the watched
// markets' 24-hour statistics are fetched again.

#include <cstdint>
#include <string_view>

#include <boost/describe/class.hpp>

namespace quelt_core::storage::config {

struct WatchlistConfig {
    std::uint64_t refresh_interval_sec = 5;

    friend bool operator==(const WatchlistConfig&, const WatchlistConfig&) = default;
};
BOOST_DESCRIBE_STRUCT(WatchlistConfig, (), (refresh_interval_sec))

struct WatchlistConfigRules {
    static constexpr std::string_view name = "Watchlist";
    static constexpr bool all_defaults = true;
};
WatchlistConfigRules codec_rules(const WatchlistConfig*);

}  // namespace quelt_core::storage::config
