// src/terminal/screener/feed_settings.h
#pragma once

// Where the maker's screener feed is reached and the token the maker's
// services expect from this application. Settings of the build, kept in one
// record so that tests and other builds can point them elsewhere.

#include <string>
#include <string_view>
#include <vector>

#include <boost/describe/class.hpp>

namespace quelt_terminal::screener {

// Every feed address asks for the density source in chunks of 500.
inline constexpr std::string_view feed_path = "/stream";
inline constexpr std::string_view feed_query = "?sources=density&chunks=500";
inline constexpr std::size_t app_token_length = 29;

struct ScreenerFeedSettings {
    // Host names, tried in this order: the regional host first.
    std::string regional_host = "eu.screener.quelt.app";
    std::string main_host = "screener.quelt.app";
    std::string app_token = "qtk_4f9c2e7a1b6d3058e2c4a9f71";
};
BOOST_DESCRIBE_STRUCT(ScreenerFeedSettings, (), (regional_host, main_host, app_token))

// The ordered WebSocket addresses of the feed:
// "wss://<host>/stream?sources=density&chunks=500", regional host first.
[[nodiscard]] std::vector<std::string> feed_addresses(const ScreenerFeedSettings& settings);

}  // namespace quelt_terminal::screener
