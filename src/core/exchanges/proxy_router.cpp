#include "core/exchanges/proxy_router.h"

#include <algorithm>
#include <chrono>
#include <utility>
#include <variant>

namespace quelt_core::exchanges {

namespace {

namespace data = storage::data;
using exchange_core::ProxyEndpoint;
using types::ExchangeName;

constexpr std::chrono::seconds failure_window{600};
constexpr std::size_t failures_for_unhealthy = 3;
constexpr std::chrono::seconds success_valid_for{45};

bool unhealthy_entry(const std::unordered_map<std::string, RouteHealth>& health, std::string_view name,
                     util::SteadyTime now) {
    const auto it = health.find(std::string(name));
    return it != health.end() && !proxy_route_healthy(it->second, now);
}

}  // namespace

ProxyRouter make_proxy_router(const std::vector<data::Proxy>& proxies,
                              std::unordered_map<ExchangeName, data::ProxySelection> exchange_selections,
                              const util::Clock* clock) {
    ProxyRouter router;
    for (const auto& proxy : proxies) router.routes->value.insert_or_assign(proxy.name, proxy);
    router.exchange_selections->value = std::move(exchange_selections);
    router.clock = clock;
    return router;
}

void set_exchange_proxy_selection(const ProxyRouter& router, ExchangeName name, data::ProxySelection selection) {
    {
        std::lock_guard lock(router.exchange_selections->mutex);
        router.exchange_selections->value.insert_or_assign(name, std::move(selection));
    }
    std::lock_guard lock(router.failed_exchanges->mutex);
    router.failed_exchanges->value.erase(name);
}

ProxyEndpoint proxy_endpoint(const data::Proxy& proxy) {
    return ProxyEndpoint{
        .address = proxy.address,
        .username = proxy.username,
        .password = proxy.password,
        .scheme = proxy.scheme == data::ProxyScheme::Socks5 ? exchange_core::ProxyScheme::Socks5
                                                            : exchange_core::ProxyScheme::Http,
    };
}

bool proxy_route_healthy(const RouteHealth& health, util::SteadyTime now) {
    if (health.auth_failed) return false;
    // A clock that cannot look 600 s back counts only failures from now on.
    const auto since = now >= util::SteadyTime::min() + failure_window ? now - failure_window : now;
    const auto recent = std::count_if(health.failures.begin(), health.failures.end(),
                                      [&](util::SteadyTime at) { return at >= since; });
    if (static_cast<std::size_t>(recent) >= failures_for_unhealthy) return false;
    if (!health.last_ok) return false;
    return health.last_ok->at > now || now - health.last_ok->at < success_valid_for;
}

std::optional<ProxyEndpoint> dedicated_proxy_route(const ProxyRouter& router) {
    std::optional<data::Proxy> dedicated;
    {
        std::lock_guard lock(router.dedicated->mutex);
        dedicated = router.dedicated->value;
    }
    if (!dedicated) return std::nullopt;
    const auto now = router.clock->steady_now();
    std::lock_guard lock(router.health->mutex);
    if (unhealthy_entry(router.health->value, dedicated_route_name, now)) return std::nullopt;
    return proxy_endpoint(*dedicated);
}

std::optional<ProxyEndpoint> best_healthy_route(const ProxyRouter& router) {
    const auto now = router.clock->steady_now();
    std::lock_guard health_lock(router.health->mutex);
    std::lock_guard routes_lock(router.routes->mutex);
    const data::Proxy* best = nullptr;
    util::Duration best_latency{};
    for (const auto& [name, proxy] : router.routes->value) {
        const auto it = router.health->value.find(name);
        if (it == router.health->value.end() || !proxy_route_healthy(it->second, now)) continue;
        // Healthy implies a recorded success, so every candidate has a latency.
        const auto latency = it->second.last_ok->latency;
        if (!best || latency < best_latency) {
            best = &proxy;
            best_latency = latency;
        }
    }
    if (!best) return std::nullopt;
    return proxy_endpoint(*best);
}

std::optional<ProxyEndpoint> route_by_name(const ProxyRouter& router, std::string_view name) {
    std::lock_guard lock(router.routes->mutex);
    const auto it = router.routes->value.find(std::string(name));
    if (it == router.routes->value.end()) return std::nullopt;
    return proxy_endpoint(it->second);
}

std::optional<ProxyEndpoint> resolve_proxy_selection(const ProxyRouter& router, const data::ProxySelection& selection,
                                                     bool direct_failed) {
    const auto builtin = [&]() -> std::optional<ProxyEndpoint> {
        if (auto dedicated = dedicated_proxy_route(router)) return dedicated;
        return best_healthy_route(router);
    };
    if (std::holds_alternative<data::proxy_selection::Direct>(selection)) return std::nullopt;
    if (std::holds_alternative<data::proxy_selection::Auto>(selection))
        return direct_failed ? builtin() : std::nullopt;
    if (std::holds_alternative<data::proxy_selection::Builtin>(selection)) return builtin();

    const auto& name = std::get<data::proxy_selection::Custom>(selection).name;
    bool unhealthy = false;
    {
        std::lock_guard lock(router.health->mutex);
        unhealthy = unhealthy_entry(router.health->value, name, router.clock->steady_now());
    }
    if (unhealthy) {
        if (auto best = best_healthy_route(router)) return best;
        if (auto dedicated = dedicated_proxy_route(router)) return dedicated;
    }
    return route_by_name(router, name);
}

std::optional<ProxyEndpoint> pick(const ProxyRouter& router, ExchangeName name) {
    // The Moscow Exchange broker is reached from where its users are.
    if (name == ExchangeName::Alor) return std::nullopt;
    data::ProxySelection selection = data::proxy_selection::Auto{};
    {
        std::lock_guard lock(router.exchange_selections->mutex);
        const auto it = router.exchange_selections->value.find(name);
        if (it != router.exchange_selections->value.end()) selection = it->second;
    }
    bool failed = false;
    {
        std::lock_guard lock(router.failed_exchanges->mutex);
        failed = router.failed_exchanges->value.contains(name);
    }
    return resolve_proxy_selection(router, selection, failed);
}

std::optional<ProxyEndpoint> VenueProxyProvider::current_stream_proxy() { return pick(router_, name_); }

void VenueProxyProvider::mark_proxy_failed() {
    std::lock_guard lock(router_.failed_exchanges->mutex);
    router_.failed_exchanges->value.insert(name_);
}

void VenueProxyProvider::report_proxy_result(bool success) {
    if (!success) mark_proxy_failed();
}

std::vector<std::optional<ProxyEndpoint>> VenueProxyProvider::candidate_proxy_endpoints() {
    return {pick(router_, name_)};
}

}  // namespace quelt_core::exchanges
