// src/core/exchanges/registry.h
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include <boost/asio/any_io_executor.hpp>

#include "core/exchanges/exchange_api.h"
#include "core/exchanges/instruments.h"
#include "core/exchanges/types/error.h"
#include "core/exchanges/types/exchange.h"
#include "core/util/task.h"

namespace quelt_core::exchanges {

// The loaded adapters, one per venue market. Owned and used by the interface
// thread only; an adapter handed out stays alive while its holder keeps it,
// even after the registry dropped or replaced it.
class ExchangeRegistry {
public:
    // Puts the adapter under its key and hands back the one it replaces.
    std::shared_ptr<ExchangeApi> insert(types::Exchange exchange, ExchangeApiBox adapter);
    // The adapter taken out, or null when the key had none.
    std::shared_ptr<ExchangeApi> remove(types::Exchange exchange);

    [[nodiscard]] std::shared_ptr<ExchangeApi> get(types::Exchange exchange) const;
    [[nodiscard]] bool contains(types::Exchange exchange) const { return adapters_.contains(exchange); }
    [[nodiscard]] std::size_t size() const { return adapters_.size(); }
    // Venue by venue, each venue's markets in their order.
    [[nodiscard]] std::vector<types::Exchange> keys() const;

private:
    std::unordered_map<types::Exchange, std::shared_ptr<ExchangeApi>> adapters_;
};

// Whether a venue market is ever loaded: not the venues without support,
// the Moscow Exchange only at its broker and the broker only there, Forex
// likewise, and no spot market where a venue has none.
[[nodiscard]] bool is_loadable(types::Exchange exchange);

// The loads of every loadable market of the enabled venues, each with the
// credentials of the venue's enabled connections for that market (possibly
// none: the market then loads for its data alone).
[[nodiscard]] LoadEntries build_load_entries(std::span<const types::ExchangeName> enabled_venues,
                                             std::span<const LoadConnection> connections);

// Finished loads, waiting for the interface thread; any thread appends, the
// interface drains.
class LoadResults {
public:
    void push(ExchangeApiLoad load);
    [[nodiscard]] std::vector<ExchangeApiLoad> drain();

private:
    std::mutex mutex_;
    std::vector<ExchangeApiLoad> loads_;
};

// Starts every load of the sequence at once, each on a strand of its own.
// As each completes, in whatever order, its result goes into `results` and
// `loaded` is told its key; one call may find the list already drained by
// an earlier one. Dropping the handles stops the loads still running.
[[nodiscard]] std::vector<util::TaskHandle> run_exchange_loads(boost::asio::any_io_executor executor,
                                                               ExchangeLoads loads,
                                                               std::shared_ptr<LoadResults> results,
                                                               std::function<void(types::Exchange)> loaded);

// The text a failed load shows the user: the error, with a hint to try a
// proxy when the venue could not be reached at all.
[[nodiscard]] std::string exchange_load_error_text(const Error& error);

// Whether a loaded adapter's instrument list goes into the symbols cache;
// the venues that keep metadata cache that instead.
[[nodiscard]] bool caches_symbol_list(types::ExchangeName name);

}  // namespace quelt_core::exchanges
