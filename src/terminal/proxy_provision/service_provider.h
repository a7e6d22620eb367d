// src/terminal/proxy_provision/service_provider.h
#pragma once

// The proxy provider of the application's own services (screener feed,
// telemetry, updater): each service gets its own, over the shared router
// parts, so a failed direct route of one service moves only that service's
// traffic.

#include <chrono>
#include <mutex>
#include <optional>
#include <vector>

#include "core/exchanges/proxy_router.h"
#include "core/util/clock.h"
#include "exchange_core/proxy_provider.h"

namespace quelt_terminal::proxy_provision {

class ServiceProxyProvider final : public exchange_core::ProxyProvider {
public:
    // A failed direct route keeps the service on a proxy for `window`; only
    // time brings it back to direct.
    ServiceProxyProvider(quelt_core::exchanges::ProxyRouter parts, std::chrono::seconds window)
        : parts_(std::move(parts)), window_(window) {}

    // Direct, or the router's route while a direct failure is younger than
    // the window (or stamped later than now).
    std::optional<exchange_core::ProxyEndpoint> current_stream_proxy() override;
    void mark_proxy_failed() override;
    void report_proxy_result(bool success) override;
    std::vector<std::optional<exchange_core::ProxyEndpoint>> candidate_proxy_endpoints() override;
    // HTTP requests take the same route as streams.
    [[nodiscard]] std::optional<exchange_core::ProxyEndpoint> current_http_proxy() { return current_stream_proxy(); }

    [[nodiscard]] const quelt_core::exchanges::ProxyRouter& parts() const { return parts_; }
    [[nodiscard]] std::optional<quelt_core::util::SteadyTime> last_failure() const;

private:
    quelt_core::exchanges::ProxyRouter parts_;
    std::chrono::seconds window_;
    mutable std::mutex mutex_;
    // None at creation; cleared once it is a window old.
    std::optional<quelt_core::util::SteadyTime> last_failure_;
};

// How long each service stays off the direct route after it failed.
inline constexpr std::chrono::seconds telemetry_failure_window{300};
inline constexpr std::chrono::seconds updater_failure_window{600};
inline constexpr std::chrono::seconds screener_failure_window{60};

}  // namespace quelt_terminal::proxy_provision
