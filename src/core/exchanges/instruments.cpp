#include "core/exchanges/instruments.h"

#include <string_view>
#include <utility>

#include <boost/asio/experimental/awaitable_operators.hpp>

#include "core/storage/data/connection.h"
#include "core/util/fields.h"
#include "core/util/format.h"

namespace quelt_core::exchanges {

namespace {

using types::Exchange;
using types::ExchangeName;
using types::MarketType;

// The one place where each venue's adapter is plugged in: a venue's slot
// stays empty until its adapter is part of the build, and loading it fails
// with `disabled_text`.
AdapterTable make_built_in_adapters() {
    AdapterTable table{};
    // table[index(ExchangeName::<Venue>)] = <venue>_api::<venue>_init_adapter;
    return table;
}

std::size_t index(ExchangeName name) { return static_cast<std::size_t>(name); }

// The venue as the refusal texts spell it.
std::string_view text_name(ExchangeName name) {
    switch (name) {
        case ExchangeName::Coinex: return "CoinEx";
        case ExchangeName::Xpbee: return "XPBee";
        default: return types::to_string(name);
    }
}

std::string disabled_text(ExchangeName name) {
    return std::string(text_name(name)) + " support is disabled in this build";
}

// What a venue's start-up is handed besides the credentials, the flag and
// the market.
enum class Takes : std::uint8_t {
    Nothing,   // no adapter: every market fails
    Symbols,   // the cached symbol list and the venue's provider
    Metadata,  // the cached metadata and the venue's provider
    Broker,    // one proxy picked now
};

Takes takes(ExchangeName name) {
    switch (name) {
        case ExchangeName::Alor:
        case ExchangeName::Xpbee: return Takes::Broker;
        case ExchangeName::Bitmart:
        case ExchangeName::Polymarket:
        case ExchangeName::Reya: return Takes::Nothing;
        default: return has_cached_metadata(name) ? Takes::Metadata : Takes::Symbols;
    }
}

// Pairs that the callers never hand over; reaching the factory with one is a
// programming error that still answers with a text.
std::string unreachable_text(ExchangeName name, MarketType market) {
    if (market == MarketType::Forex) return std::string(text_name(name)) + " does not support Forex";
    if (name == ExchangeName::Coinex || name == ExchangeName::Toobit)
        return std::string(text_name(name)) + " does not support Moex";
    return "Alor-only market type";
}

// Why the venue does not load this market; none when it loads (or when the
// venue takes the market unchecked).
std::optional<std::string> refusal(Exchange exchange) {
    const auto market = exchange.market_type;
    const bool crypto = market == MarketType::Spot || market == MarketType::Futures;
    switch (exchange.name) {
        case ExchangeName::Alor:
            if (market != MarketType::Moex) return "Alor supports Moex only";
            return std::nullopt;
        case ExchangeName::Xpbee:
            if (market != MarketType::Forex) return "XPBee supports Forex only";
            return std::nullopt;
        case ExchangeName::Bitmart: return "Bitmart support was removed — the exchange has shut down";
        case ExchangeName::Polymarket: return "Polymarket support is disabled in this build";
        case ExchangeName::Reya: return "Reya support is disabled in this build";
        case ExchangeName::Blofin:
            if (market != MarketType::Futures) return "Blofin: API supports Futures only";
            return std::nullopt;
        case ExchangeName::Aster:
        case ExchangeName::Hyperliquid:
        case ExchangeName::Lighter: return std::nullopt;
        case ExchangeName::Bitunix:
            if (market == MarketType::Spot) return "Bitunix Spot is not supported in this version";
            break;
        case ExchangeName::EdgeX:
            if (market == MarketType::Spot) return "EdgeX has no Spot market";
            break;
        default: break;
    }
    if (!crypto) return unreachable_text(exchange.name, market);
    return std::nullopt;
}

std::optional<CachedMetadata> fresh_metadata(const LoadContext& context, Exchange exchange) {
    const auto it = context.metadata_cache.find(exchange);
    if (it == context.metadata_cache.end()) return std::nullopt;
    if (!is_cache_fresh(it->second.fetched_at, context.clock->system_now())) return std::nullopt;
    return read_cached_metadata(exchange.name, it->second.blob);
}

LoadFuture fail_load(Exchange exchange, std::string text) {
    co_return ExchangeApiLoad{exchange, std::unexpected(Error(std::move(text)))};
}

LoadFuture run_load(Exchange exchange, AdapterInit init, AdapterInitArgs args) {
    co_return co_await box_exchange_api(exchange, init(std::move(args)));
}

using Outcome = std::expected<ExchangeApiBox, Error>;

boost::asio::awaitable<Outcome> run_init(AdapterInit init, AdapterInitArgs args, ExchangeName name) {
    if (!init) co_return std::unexpected(Error(disabled_text(name)));
    co_return co_await init(std::move(args));
}

boost::asio::awaitable<VenueLoadResult> fixed_outcomes(VenueLoadResult outcomes) { co_return std::move(outcomes); }

boost::asio::awaitable<VenueLoadResult> one_market(MarketType market, boost::asio::awaitable<Outcome> load) {
    VenueLoadResult result;
    result.emplace(market, co_await std::move(load));
    co_return result;
}

// Both markets' start-ups run at once; a failure of one is an outcome like
// any other and leaves the other running.
boost::asio::awaitable<VenueLoadResult> both_markets(boost::asio::awaitable<Outcome> spot,
                                                     boost::asio::awaitable<Outcome> futures) {
    using namespace boost::asio::experimental::awaitable_operators;
    auto [spot_outcome, futures_outcome] = co_await (std::move(spot) && std::move(futures));
    VenueLoadResult result;
    result.emplace(MarketType::Spot, std::move(spot_outcome));
    result.emplace(MarketType::Futures, std::move(futures_outcome));
    co_return result;
}

}  // namespace

const AdapterTable& built_in_adapters() {
    static const AdapterTable table = make_built_in_adapters();
    return table;
}

LoadFuture instruments_factory(LoadContext& context, Exchange exchange,
                               std::vector<types::ConnectionCredentials> credentials) {
    std::optional<std::vector<types::SymbolInfo>> symbols;
    if (auto node = context.cached_symbols.extract(exchange)) symbols = std::move(node.mapped());
    auto provider = std::make_shared<VenueProxyProvider>(context.proxy_router, exchange.name);

    AdapterInitArgs args;
    args.instant_order_display = context.instant_order_display;
    args.market_type = exchange.market_type;
    const auto venue_takes = takes(exchange.name);
    if (venue_takes == Takes::Metadata) args.metadata = fresh_metadata(context, exchange);
    if (venue_takes == Takes::Broker) {
        symbols.reset();
        provider.reset();
        args.proxy = pick(context.proxy_router, exchange.name);
    }

    // A refused market keeps nothing but its key and text: the credentials,
    // symbols, metadata and provider are released here.
    if (auto text = refusal(exchange)) return fail_load(exchange, std::move(*text));
    const auto& init = (*context.adapters)[index(exchange.name)];
    if (!init) return fail_load(exchange, disabled_text(exchange.name));

    args.credentials = std::move(credentials);
    if (venue_takes == Takes::Symbols) args.symbols = std::move(symbols);
    args.provider = std::move(provider);
    return run_load(exchange, init, std::move(args));
}

ExchangeLoads::ExchangeLoads(LoadEntries entries, LoadContext context)
    : entries_(std::move(entries)), context_(std::move(context)) {}

std::optional<LoadFuture> ExchangeLoads::next() {
    while (!entries_.empty()) {
        auto node = entries_.extract(entries_.begin());
        const auto exchange = node.key();
        // These venues have no spot market at all; their entries are dropped
        // before the factory whatever credentials they carry.
        if (exchange.market_type == MarketType::Spot &&
            (exchange.name == ExchangeName::Bitunix || exchange.name == ExchangeName::Blofin))
            continue;
        return instruments_factory(context_, exchange, std::move(node.mapped()));
    }
    return std::nullopt;
}

ExchangeLoads start_exchange_loads(LoadEntries entries, LoadContext context) {
    return ExchangeLoads(std::move(entries), std::move(context));
}

namespace {

std::string printable(std::string_view text) {
    std::string kept;
    kept.reserve(text.size());
    for (const char c : text)
        if (c >= '!' && c <= '~') kept.push_back(c);
    return kept;
}

// What a loader takes from a stored connection: the same-named flags as they
// are, the credentials cleaned; the rest stays with the stored record.
struct LoadFromStored {
    static constexpr std::array<std::string_view, 13> skip{
        // cleaned into `credentials` below
        "credentials", "api_key", "api_secret", "pass",
        // not used for loading
        "id", "name", "u_id", "proxy", "pub_key", "access_token", "refresh_token", "ctid_account_id", "color"};
};

}  // namespace

std::vector<LoadConnection> load_connections(std::span<const storage::data::Connection> connections) {
    std::vector<LoadConnection> list;
    list.reserve(connections.size());
    for (const auto& stored : connections) {
        LoadConnection c;
        util::fields::copy_same_named<LoadFromStored>(c, stored);
        c.credentials.api_key = printable(stored.api_key);
        c.credentials.secret = printable(stored.api_secret);
        if (stored.pass) c.credentials.passphrase = printable(*stored.pass);
        list.push_back(std::move(c));
    }
    return list;
}

bool serves_market(const LoadConnection& connection, MarketType market) {
    switch (market) {
        case MarketType::Spot: return connection.spot;
        case MarketType::Futures: return connection.futures;
        case MarketType::Forex: return connection.forex;
        case MarketType::Moex: return connection.moex;
    }
    return false;
}

boost::asio::awaitable<VenueLoadResult> venue_instruments_factory(ExchangeName name,
                                                                  std::span<const LoadConnection> connections,
                                                                  bool instant_order_display,
                                                                  ProxyRouter proxy_router,
                                                                  const AdapterTable& adapters) {
    std::array<std::vector<types::ConnectionCredentials>, types::market_type_count> lists;
    for (const auto& connection : connections) {
        if (connection.exchange_name != name || !connection.enabled) continue;
        for (const auto market : types::all_market_types)
            if (serves_market(connection, market))
                lists[static_cast<std::size_t>(market)].push_back(connection.credentials);
    }
    auto provider = std::make_shared<VenueProxyProvider>(proxy_router, name);
    const auto& init = adapters[index(name)];

    const auto start = [&](MarketType market) {
        AdapterInitArgs args;
        args.credentials = std::move(lists[static_cast<std::size_t>(market)]);
        args.instant_order_display = instant_order_display;
        args.market_type = market;
        if (takes(name) == Takes::Broker)
            args.proxy = pick(proxy_router, name);
        else
            args.provider = provider;
        return run_init(init, std::move(args), name);
    };
    const auto fails = [](std::initializer_list<MarketType> markets, std::string_view text) {
        VenueLoadResult outcomes;
        for (const auto market : markets) outcomes.emplace(market, std::unexpected(Error(std::string(text))));
        return fixed_outcomes(std::move(outcomes));
    };

    switch (name) {
        case ExchangeName::Bitmart:
            return fails({MarketType::Spot, MarketType::Futures},
                         "Bitmart support was removed — the exchange has shut down");
        case ExchangeName::Reya: return fails({MarketType::Futures}, "Reya support is disabled in this build");
        case ExchangeName::Polymarket:
            return fails({MarketType::Spot}, "Polymarket support is disabled in this build");
        case ExchangeName::Bitunix:
        case ExchangeName::Blofin:
        case ExchangeName::EdgeX: return one_market(MarketType::Futures, start(MarketType::Futures));
        case ExchangeName::Alor: return one_market(MarketType::Moex, start(MarketType::Moex));
        case ExchangeName::Xpbee: return one_market(MarketType::Forex, start(MarketType::Forex));
        default: {
            auto spot = start(MarketType::Spot);
            return both_markets(std::move(spot), start(MarketType::Futures));
        }
    }
}

namespace {

// An entry takes from the trade its same-named fields, from the listing its
// own, and the rest by hand: the snapped price and size, the pair, the steps
// under the entry's names, the venue and the account.
struct EntryFromTrade {
    static constexpr std::array<std::string_view, 12> skip{
        // snapped to the listing's steps
        "price", "qty",
        // the listing's own spelling is kept
        "symbol",
        // from the listing and the caller
        "base", "quote", "price_step", "size_step", "contract_size", "min_notional", "trading", "exchange",
        "account"};
};
struct EntryFromListing {
    static constexpr std::array<std::string_view, 16> skip{
        // from the trade and the caller
        "order_id", "price", "qty", "pnl", "fee", "side", "time", "exchange", "account",
        // the pair and the steps, under the entry's own names
        "pair", "base", "quote", "price_precision", "price_step", "size_precision", "size_step"};
};

}  // namespace

std::vector<TradeEntry> recent_trade_entries(std::vector<types::AccountTrade> trades, std::chrono::nanoseconds window,
                                             const std::unordered_map<std::string, types::SymbolInfo>& symbol_table,
                                             Exchange exchange, const AccountIdentity& account,
                                             const util::Clock& clock) {
    if (window < std::chrono::nanoseconds::zero()) window = std::chrono::nanoseconds::zero();
    std::vector<TradeEntry> entries;
    for (auto& trade : trades) {
        const auto now = std::chrono::time_point_cast<std::chrono::nanoseconds>(clock.system_now());
        const auto cut_off = now >= types::UtcTime::min() + window ? now - window : types::UtcTime::min();
        if (trade.time <= cut_off) continue;
        const auto it = symbol_table.find(trade.symbol);
        if (it == symbol_table.end()) continue;
        const auto& info = it->second;
        TradeEntry& entry = entries.emplace_back();
        entry.price = util::round_to_step(trade.price, info.price_precision);
        entry.qty = util::round_to_step(trade.qty, info.size_precision);
        util::fields::copy_same_named<EntryFromTrade>(entry, std::move(trade));
        util::fields::copy_same_named<EntryFromListing>(entry, info);
        entry.base = info.pair.base;
        entry.quote = info.pair.quote;
        entry.price_step = info.price_precision;
        entry.size_step = info.size_precision;
        entry.exchange = exchange;
        entry.account = account;
    }
    return entries;
}

}  // namespace quelt_core::exchanges
