// src/core/exchanges/instruments.h
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/describe/class.hpp>

#include "core/exchanges/cached_metadata.h"
#include "core/exchanges/exchange_api.h"
#include "core/exchanges/proxy_router.h"
#include "core/exchanges/types/account_order.h"
#include "core/exchanges/types/connection_credentials.h"
#include "core/exchanges/types/exchange.h"
#include "core/exchanges/types/symbol_info.h"
#include "core/util/clock.h"
#include "exchange_core/proxy_provider.h"

// Turns the configured venues into running adapters. The factory calls run
// on the thread that handles application messages and never wait on the
// network: they take what the caches give, pick the route, and hand back a
// future that the runtime drives; the adapters' own start-up happens there.
namespace quelt_core::storage::data {
struct Connection;
}

namespace quelt_core::exchanges {

// Everything one adapter start-up is given. A venue's start-up uses the
// parts its venue needs and ignores the rest.
struct AdapterInitArgs {
    std::vector<types::ConnectionCredentials> credentials;
    // The cached instrument list, for the venues that keep theirs in the
    // symbols cache; with it the adapter requests no instrument list.
    std::optional<std::vector<types::SymbolInfo>> symbols;
    // The venue's route to the network; null for the brokers, which are
    // handed one proxy picked at load time instead.
    std::shared_ptr<exchange_core::ProxyProvider> provider;
    std::optional<exchange_core::ProxyEndpoint> proxy;
    // The order-book setting that makes placed orders show at once; a later
    // change reaches an adapter only when its venue is loaded again.
    bool instant_order_display = false;
    std::optional<CachedMetadata> metadata;
    types::MarketType market_type = types::MarketType::Spot;
};

// One venue's adapter start-up: the running adapter or why it failed.
using AdapterInit = std::function<Deferred<ExchangeApiBox>(AdapterInitArgs)>;

// The start-up of every venue, indexed by `ExchangeName`; an empty slot is a
// venue whose adapter this build does not have.
using AdapterTable = std::array<AdapterInit, types::exchange_name_count>;

// The adapters built into the program, one slot per venue.
[[nodiscard]] const AdapterTable& built_in_adapters();

// An entry of the metadata cache: when the venue's metadata was fetched and
// its JSON text.
struct MetadataCacheEntry {
    std::chrono::system_clock::time_point fetched_at{};
    std::string blob;
};

// What every factory call of one load borrows. The cached symbols hold only
// lists the caller found fresh; each is handed to at most one load.
struct LoadContext {
    std::unordered_map<types::Exchange, std::vector<types::SymbolInfo>> cached_symbols;
    ProxyRouter proxy_router;
    std::unordered_map<types::Exchange, MetadataCacheEntry> metadata_cache;
    bool instant_order_display = false;
    // Where the start-ups come from and what time the cache ages are taken
    // against; tests put their own here.
    const AdapterTable* adapters = &built_in_adapters();
    const util::Clock* clock = &util::real_clock();
};

// One venue market's load, not started: awaiting it runs the adapter's
// start-up; dropping it before the end stops the start-up and frees what it
// holds. It completes once.
using LoadFuture = boost::asio::awaitable<ExchangeApiLoad>;

// Builds the load of one venue market: takes the market's fresh cached
// symbols out of the context, reads the venue's cached metadata when it is
// younger than a day, and gives the adapter its proxy provider (the brokers
// their picked proxy). A market the venue does not serve gives a future that
// yields the refusal's text and touches nothing else.
[[nodiscard]] LoadFuture instruments_factory(LoadContext& context, types::Exchange exchange,
                                             std::vector<types::ConnectionCredentials> credentials);

// The credentials of every venue market to load.
using LoadEntries = std::unordered_map<types::Exchange, std::vector<types::ConnectionCredentials>>;

// The loads of one `LoadExchanges`, built one by one as they are asked for;
// the context lives as long as the sequence.
class ExchangeLoads {
public:
    ExchangeLoads(LoadEntries entries, LoadContext context);

    // The next entry's load; none after the last. Entries of markets that
    // are never loaded are dropped on the way.
    [[nodiscard]] std::optional<LoadFuture> next();

private:
    LoadEntries entries_;
    LoadContext context_;
};

[[nodiscard]] ExchangeLoads start_exchange_loads(LoadEntries entries, LoadContext context);

// What the loaders read of one stored connection.
struct LoadConnection {
    types::ExchangeName exchange_name = types::ExchangeName::Alor;
    bool spot = false;
    bool futures = false;
    bool forex = false;
    bool moex = false;
    bool enabled = false;
    types::ConnectionCredentials credentials;
};
BOOST_DESCRIBE_STRUCT(LoadConnection, (), (exchange_name, spot, futures, forex, moex, enabled, credentials))

// The loaders' view of stored connections, in their order. Credentials keep
// only the printable characters "!" to "~": a blank or line break pasted
// with a key would only make every signature fail.
[[nodiscard]] std::vector<LoadConnection> load_connections(std::span<const storage::data::Connection> connections);

// Whether `connection` is an account of that market of its venue.
[[nodiscard]] bool serves_market(const LoadConnection& connection, types::MarketType market);

// Every market of one venue, loaded afresh after a change of its proxy or
// its connections: no cache is used. One market's failure does not stop the
// other's.
using VenueLoadResult = std::map<types::MarketType, std::expected<ExchangeApiBox, Error>>;

[[nodiscard]] boost::asio::awaitable<VenueLoadResult> venue_instruments_factory(
    types::ExchangeName name, std::span<const LoadConnection> connections, bool instant_order_display,
    ProxyRouter proxy_router, const AdapterTable& adapters = built_in_adapters());

// Which account a trade entry belongs to, as the ledgers tell accounts
// apart.
struct AccountIdentity {
    std::string text;
    std::uint32_t value = 0;
};

// One account trade ready for the ledgers: its price and size snapped to
// the instrument's steps, with the instrument and account beside it.
struct TradeEntry {
    std::string order_id;
    util::Decimal price;
    util::Decimal qty;
    util::Decimal pnl;
    util::Decimal fee;
    types::Side side = types::Side::Buy;
    types::UtcTime time{};
    std::string symbol;
    std::string base;
    std::string quote;
    util::Decimal price_step;
    util::Decimal size_step;
    util::Decimal contract_size;
    std::optional<util::Decimal> min_notional;
    bool trading = false;
    types::Exchange exchange;
    AccountIdentity account;

    friend bool operator==(const TradeEntry&, const TradeEntry&) = default;
};
BOOST_DESCRIBE_STRUCT(TradeEntry, (),
                      (order_id, price, qty, pnl, fee, side, time, symbol, base, quote, price_step, size_step,
                       contract_size, min_notional, trading, exchange, account))

// The trades newer than now minus `window` whose symbol the venue lists, in
// their order. The clock is read for each trade. A window reaching before the
// earliest representable time lets every trade's time pass.
[[nodiscard]] std::vector<TradeEntry> recent_trade_entries(
    std::vector<types::AccountTrade> trades, std::chrono::nanoseconds window,
    const std::unordered_map<std::string, types::SymbolInfo>& symbol_table, types::Exchange exchange,
    const AccountIdentity& account, const util::Clock& clock = util::real_clock());

}  // namespace quelt_core::exchanges
