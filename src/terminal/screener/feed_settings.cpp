// src/terminal/screener/feed_settings.cpp
#include "terminal/screener/feed_settings.h"

#include <fmt/format.h>

namespace quelt_terminal::screener {

std::vector<std::string> feed_addresses(const ScreenerFeedSettings& settings) {
    std::vector<std::string> addresses;
    for (const auto* host : {&settings.regional_host, &settings.main_host})
        addresses.push_back(fmt::format("wss://{}{}{}", *host, feed_path, feed_query));
    return addresses;
}

}  // namespace quelt_terminal::screener
