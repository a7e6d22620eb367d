// src/terminal/proxy_provision/service_provider.h
#pragma once

// The proxy provider of the application's own services (screener feed,
// telemetry, updater): each service gets its own, over the shared router
// parts, so a failed direct route of one service moves only that service's
// traffic.

#include <mutex>
#include <optional>
#include <vector>

#include "core/exchanges/proxy_router.h"
#include "core/util/clock.h"
#include "exchange_core/proxy_provider.h"

namespace quelt_terminal::proxy_provision {

class ServiceProxyProvider final : public exchange_core::ProxyProvider {
public:
    explicit ServiceProxyProvider(quelt_core::exchanges::ProxyRouter parts) : parts_(std::move(parts)) {}

    // Direct until a direct connection failed, then the router's built-in
    // route.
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
    mutable std::mutex mutex_;
    // None at creation.
    std::optional<quelt_core::util::SteadyTime> last_failure_;
};

}  // namespace quelt_terminal::proxy_provision
