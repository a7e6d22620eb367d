// src/terminal/gui/app/local_api_state.h
#pragma once

// The local API's controller: what the settings asked for and what the
// server reports, shared between the interface and the server task.

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "core/util/task.h"

namespace quelt_core::storage::config {
struct LocalApiConfig;
}

namespace quelt_terminal::gui::app {

inline constexpr std::uint16_t lowest_local_api_port = 1024;

namespace local_api_status {
struct Stopped {
    friend bool operator==(const Stopped&, const Stopped&) = default;
};
struct Starting {
    std::uint16_t port = 0;
    friend bool operator==(const Starting&, const Starting&) = default;
};
struct Failed {
    std::uint16_t port = 0;
    // None: the port is refused ("use a port of 1024 or higher").
    std::optional<std::string> error;
    friend bool operator==(const Failed&, const Failed&) = default;
};
}  // namespace local_api_status
using LocalApiStatus = std::variant<local_api_status::Stopped, local_api_status::Starting, local_api_status::Failed>;

// One request the interface has yet to answer; its fields come with the
// server.
struct LocalApiRequest {};

// The local API's controller, shared with the server task.
struct LocalApiState {
    std::mutex mutex;
    // The running server's task; none until one starts.
    std::optional<quelt_core::util::TaskHandle> server;
    std::deque<LocalApiRequest> pending;
    LocalApiStatus status = local_api_status::Stopped{};
    // Both the instant of creation at first.
    std::chrono::steady_clock::time_point allowance_refilled_at = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point status_changed_at = allowance_refilled_at;
    std::optional<std::chrono::steady_clock::time_point> last_request_at;
    // Requests allowed now: refilled at 5 a second up to 5, one per request.
    double allowance = 5.0;
    std::uint16_t port = 0;
    bool enabled = false;
    bool changed = false;
    // Set when the settings ask for a server on a valid port; the server
    // task picks it up.
    bool start_requested = false;
};

// Builds the controller from the settings: disabled stays stopped; a port
// below 1024 publishes a failure naming the port without an error text; a
// valid port asks for the server.
[[nodiscard]] std::shared_ptr<LocalApiState> make_local_api_state(
    const quelt_core::storage::config::LocalApiConfig& config);

}  // namespace quelt_terminal::gui::app
