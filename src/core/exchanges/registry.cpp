#include "core/exchanges/registry.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include <boost/asio/strand.hpp>

namespace quelt_core::exchanges {

namespace {

using types::Exchange;
using types::ExchangeName;
using types::MarketType;

constexpr std::string_view unreachable_marker = "error sending request for url";
constexpr std::string_view proxy_hint = " — возможно требуется прокси (Settings → Proxy)";

boost::asio::awaitable<void> await_load(LoadFuture load, std::shared_ptr<LoadResults> results,
                                        std::function<void(Exchange)> loaded) {
    auto result = co_await std::move(load);
    const auto exchange = result.exchange;
    results->push(std::move(result));
    if (loaded) loaded(exchange);
}

}  // namespace

std::shared_ptr<ExchangeApi> ExchangeRegistry::insert(Exchange exchange, ExchangeApiBox adapter) {
    std::shared_ptr<ExchangeApi> shared(std::move(adapter));
    auto& slot = adapters_[exchange];
    std::swap(slot, shared);
    return shared;
}

std::shared_ptr<ExchangeApi> ExchangeRegistry::remove(Exchange exchange) {
    auto node = adapters_.extract(exchange);
    return node ? std::move(node.mapped()) : nullptr;
}

std::shared_ptr<ExchangeApi> ExchangeRegistry::get(Exchange exchange) const {
    const auto it = adapters_.find(exchange);
    return it == adapters_.end() ? nullptr : it->second;
}

std::vector<Exchange> ExchangeRegistry::keys() const {
    std::vector<Exchange> keys;
    keys.reserve(adapters_.size());
    for (const auto& [key, adapter] : adapters_) keys.push_back(key);
    std::sort(keys.begin(), keys.end(), [](const Exchange& a, const Exchange& b) {
        return std::pair(a.name, a.market_type) < std::pair(b.name, b.market_type);
    });
    return keys;
}

bool is_loadable(Exchange exchange) {
    const auto [name, market] = exchange;
    switch (name) {
        case ExchangeName::Bitmart:
        case ExchangeName::Polymarket:
        case ExchangeName::Reya: return false;
        case ExchangeName::Alor: return market == MarketType::Moex;
        case ExchangeName::Xpbee: return market == MarketType::Forex;
        default: break;
    }
    if (market == MarketType::Moex || market == MarketType::Forex) return false;
    if (market == MarketType::Spot)
        return name != ExchangeName::Bitunix && name != ExchangeName::Blofin && name != ExchangeName::EdgeX;
    return true;
}

LoadEntries build_load_entries(std::span<const ExchangeName> enabled_venues,
                               std::span<const LoadConnection> connections) {
    LoadEntries entries;
    for (const auto name : enabled_venues) {
        for (const auto market : types::all_market_types) {
            const Exchange exchange{name, market};
            if (!is_loadable(exchange)) continue;
            auto& credentials = entries[exchange];
            for (const auto& connection : connections)
                if (connection.exchange_name == name && connection.enabled && serves_market(connection, market))
                    credentials.push_back(connection.credentials);
        }
    }
    return entries;
}

void LoadResults::push(ExchangeApiLoad load) {
    std::lock_guard lock(mutex_);
    loads_.push_back(std::move(load));
}

std::vector<ExchangeApiLoad> LoadResults::drain() {
    std::lock_guard lock(mutex_);
    return std::exchange(loads_, {});
}

std::vector<util::TaskHandle> run_exchange_loads(boost::asio::any_io_executor executor, ExchangeLoads loads,
                                                 std::shared_ptr<LoadResults> results,
                                                 std::function<void(Exchange)> loaded) {
    // Every factory call runs here, before any load starts: they are cheap
    // and belong to the calling thread.
    std::vector<LoadFuture> futures;
    while (auto load = loads.next()) futures.push_back(std::move(*load));
    std::vector<util::TaskHandle> tasks;
    tasks.reserve(futures.size());
    for (auto& future : futures)
        tasks.push_back(util::spawn_owned(boost::asio::make_strand(executor),
                                          await_load(std::move(future), results, loaded)));
    return tasks;
}

std::string exchange_load_error_text(const Error& error) {
    std::string text = error.to_string();
    if (text.find(unreachable_marker) != std::string::npos) text += proxy_hint;
    return text;
}

bool caches_symbol_list(ExchangeName name) {
    switch (name) {
        case ExchangeName::Aster:
        case ExchangeName::Binance:
        case ExchangeName::BingX:
        case ExchangeName::Bitget:
        case ExchangeName::Bitunix:
        case ExchangeName::Bybit:
        case ExchangeName::Coinex: return true;
        default: return false;
    }
}

}  // namespace quelt_core::exchanges
