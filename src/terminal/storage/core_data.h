// src/terminal/storage/core_data.h
#pragma once

// The core data start-up hands to the application: the user's connections
// and proxies (read from their files), the venue table and the cloud link
// (their defaults so far; not written).

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/exchanges/types/exchange.h"
#include "core/storage/data/connection.h"
#include "core/storage/data/proxy.h"

namespace quelt_terminal::storage {

// How one venue is used: on or off, and how it reaches the network.
struct ExchangeSettings {
    bool enabled = true;
    quelt_core::storage::data::ProxySelection proxy = quelt_core::storage::data::proxy_selection::Auto{};
};

using ExchangesConfig = std::map<quelt_core::exchanges::types::ExchangeName, ExchangeSettings>;

// The cloud link; without a token there is none.
struct Cloud {
    std::optional<std::string> token;
    std::optional<std::string> server_url;
};

struct CoreData {
    std::vector<quelt_core::storage::data::Connection> connections;
    std::map<std::string, quelt_core::storage::data::Proxy> proxies;
    ExchangesConfig exchanges;
    Cloud cloud;
};

// Never fails: what cannot be read is replaced by its default and logged by
// the storage layer.
[[nodiscard]] CoreData load_core_data();

}  // namespace quelt_terminal::storage
