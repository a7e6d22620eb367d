// src/terminal/updater/updater_client.h
#pragma once

// What the self-updater shares with the interface: the client that knows
// where the maker's update server is and how to reach it, and the status
// the interface shows.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <boost/describe/class.hpp>

#include "core/storage/data/cache_records.h"
#include "exchange_core/proxy_provider.h"

namespace quelt_terminal::updater {

// The update server's base addresses, settings of the build. A base address
// carries no trailing "/": resource paths are appended as they are.
struct UpdaterSettings {
    std::string regional_host = "https://mirror.quelt.app";
    std::string update_host = "https://updates.quelt.app";
};
BOOST_DESCRIBE_STRUCT(UpdaterSettings, (), (regional_host, update_host))

// In the order they are tried: the regional host's "/upd", then the update
// host's root.
[[nodiscard]] std::vector<std::string> update_base_urls(const UpdaterSettings& settings);

struct UpdaterClient {
    std::vector<std::string> base_urls;
    // The updater's own provider: its direct-route failures concern only
    // update traffic.
    std::shared_ptr<exchange_core::ProxyProvider> provider;
};

namespace update_status {
// No newer version known; also the state at start.
struct Idle {
    friend bool operator==(const Idle&, const Idle&) = default;
};
}  // namespace update_status
using UpdateStatus = std::variant<update_status::Idle>;

// Shared with the interface behind its lock.
struct UpdateState {
    std::mutex mutex;
    UpdateStatus status = update_status::Idle{};
    // None until a check ends.
    std::optional<quelt_core::storage::data::DateTime> last_checked;
};

}  // namespace quelt_terminal::updater
