// src/core/exchanges/proxy_router.h
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/exchanges/types/exchange.h"
#include "core/storage/data/proxy.h"
#include "core/util/clock.h"
#include "exchange_core/proxy_provider.h"

// How every outgoing connection of the terminal reaches the network:
// directly, through the dedicated proxy assigned to this install, or through
// one of the user's own proxies, chosen from each route's recorded health.
namespace quelt_core::exchanges {

// One part of the router's shared state, behind its own lock. Each lock is
// held only to copy in or out, never across network work.
template <class T>
struct Locked {
    mutable std::mutex mutex;
    T value{};
};

// What the probes learned about one route. A route never probed has none.
struct RouteHealth {
    struct Success {
        util::Duration latency{};
        util::SteadyTime at{};
    };

    // Failed probes since the last success, newest last.
    std::vector<util::SteadyTime> failures;
    std::optional<util::SteadyTime> last_failure;
    std::optional<Success> last_ok;
    // The proxy refused the probe's login; nothing clears it.
    bool auth_failed = false;
};

// The name under which the dedicated proxy's health is kept; it is never a
// route of the table.
inline constexpr std::string_view dedicated_route_name = "__dedicated";

// The router's shared state. Copies are cheap and share the five parts;
// where two locks are held at once, `health` comes before `routes`, and
// `dedicated` is never held with another.
struct ProxyRouter {
    std::shared_ptr<Locked<std::map<std::string, storage::data::Proxy>>> routes =
        std::make_shared<Locked<std::map<std::string, storage::data::Proxy>>>();
    std::shared_ptr<Locked<std::unordered_map<types::ExchangeName, storage::data::ProxySelection>>>
        exchange_selections =
            std::make_shared<Locked<std::unordered_map<types::ExchangeName, storage::data::ProxySelection>>>();
    // Venues whose direct connection failed; Auto routes them through a proxy.
    std::shared_ptr<Locked<std::unordered_set<types::ExchangeName>>> failed_exchanges =
        std::make_shared<Locked<std::unordered_set<types::ExchangeName>>>();
    std::shared_ptr<Locked<std::unordered_map<std::string, RouteHealth>>> health =
        std::make_shared<Locked<std::unordered_map<std::string, RouteHealth>>>();
    std::shared_ptr<Locked<std::optional<storage::data::Proxy>>> dedicated =
        std::make_shared<Locked<std::optional<storage::data::Proxy>>>();
    // The monotonic time that health is judged by.
    const util::Clock* clock = &util::real_clock();
};

// A router whose route table holds the user's proxies by name and whose
// venue choices are those of the venue settings.
[[nodiscard]] ProxyRouter make_proxy_router(
    const std::vector<storage::data::Proxy>& proxies,
    std::unordered_map<types::ExchangeName, storage::data::ProxySelection> exchange_selections,
    const util::Clock* clock = &util::real_clock());

// Replaces a venue's choice; the venue's record of a failed direct connection
// goes with the old choice.
void set_exchange_proxy_selection(const ProxyRouter& router, types::ExchangeName name,
                                  storage::data::ProxySelection selection);

[[nodiscard]] exchange_core::ProxyEndpoint proxy_endpoint(const storage::data::Proxy& proxy);

// Unhealthy: the login was refused, three failures within 600 s, no success
// yet, or the last success 45 s old or older.
[[nodiscard]] bool proxy_route_healthy(const RouteHealth& health, util::SteadyTime now);

// The dedicated proxy unless its health says it is unhealthy.
[[nodiscard]] std::optional<exchange_core::ProxyEndpoint> dedicated_proxy_route(const ProxyRouter& router);
// The healthy route with the shortest probe latency; the first met on a tie.
[[nodiscard]] std::optional<exchange_core::ProxyEndpoint> best_healthy_route(const ProxyRouter& router);
// The table's route of that name, whatever its health.
[[nodiscard]] std::optional<exchange_core::ProxyEndpoint> route_by_name(const ProxyRouter& router,
                                                                        std::string_view name);

// The proxy to dial for a choice; none means a direct connection. Auto takes
// a proxy only once the direct route has failed, and then as Builtin does.
[[nodiscard]] std::optional<exchange_core::ProxyEndpoint> resolve_proxy_selection(
    const ProxyRouter& router, const storage::data::ProxySelection& selection, bool direct_failed);

// The proxy for a venue's connections: its stored choice (Auto when it has
// none) with its failed-direct mark. The Moscow Exchange broker always dials
// directly.
[[nodiscard]] std::optional<exchange_core::ProxyEndpoint> pick(const ProxyRouter& router,
                                                               types::ExchangeName name);

// The proxy provider of one venue's adapter, its streams and REST clients.
// A failure of the direct route moves the whole venue: every adapter of the
// venue shares the router, so all of them take the proxy from then on.
class VenueProxyProvider final : public exchange_core::ProxyProvider {
public:
    VenueProxyProvider(ProxyRouter router, types::ExchangeName name) : router_(std::move(router)), name_(name) {}

    std::optional<exchange_core::ProxyEndpoint> current_stream_proxy() override;
    void mark_proxy_failed() override;
    void report_proxy_result(bool success) override;
    // Exactly one candidate: what pick answers now.
    std::vector<std::optional<exchange_core::ProxyEndpoint>> candidate_proxy_endpoints() override;

    [[nodiscard]] types::ExchangeName exchange_name() const { return name_; }

private:
    ProxyRouter router_;
    types::ExchangeName name_;
};

}  // namespace quelt_core::exchanges
