#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include "core/exchanges/exchange_api.h"
#include "core/exchanges/instruments.h"

// A venue adapter that touches nothing, and start-ups that record what the
// loaders hand them, for the loading tests.
namespace quelt_test {

namespace exchanges = quelt_core::exchanges;
namespace types = quelt_core::exchanges::types;

class FakeAdapter final : public exchanges::ExchangeApi {
public:
    explicit FakeAdapter(types::Exchange exchange, std::vector<types::SymbolInfo> symbols = {})
        : exchange_(exchange), symbols_(std::move(symbols)) {}

    types::Exchange exchange() const { return exchange_; }

    std::span<const types::SymbolInfo> symbols() const override { return symbols_; }
    exchanges::Deferred<std::vector<types::SymbolInfo>> fetch_instruments() const override { return list(symbols_); }
    void set_symbols(std::vector<types::SymbolInfo> symbols) override { symbols_ = std::move(symbols); }
    std::span<const types::OrderType> supported_order_kinds() const override { return {}; }
    exchanges::Deferred<quelt_core::util::Decimal> last_price(std::string) const override { return price(); }
    void subscribe_order_book_and_trades(exchanges::OrderBookSubscription) const override {}
    exchanges::common::ChartSessionHandles subscribe_chart(types::SymbolInfo, types::TimeFrame,
                                                           exchanges::common::ChartKey) const override {
        return exchanges::common::new_chart_session_handles();
    }
    std::span<const types::TimeFrame> supported_time_frames() const override { return {}; }
    exchanges::Deferred<std::uint32_t> get_leverage(std::string, std::string) const override { return one(); }
    exchanges::Deferred<void> set_leverage(std::string, std::string, std::uint32_t) const override { return done(); }
    void place_order(std::string, types::PlaceOrder) const override {}
    void reverse_position(std::string, types::PlaceOrder) const override {}
    void cancel_orders(std::string, std::string, std::vector<std::string>) const override {}
    exchanges::Deferred<void> cancel_all_orders(std::string, std::string) const override { return done(); }
    exchanges::Deferred<void> connect_account(types::ConnectionCredentials) const override { return done(); }
    void add_auth(const types::ConnectionCredentials&) const override {}
    std::expected<exchanges::TradeWorker, quelt_core::Error> trade_worker(std::string) const override {
        return std::unexpected(quelt_core::Error("no trading"));
    }

private:
    static exchanges::Deferred<std::vector<types::SymbolInfo>> list(std::vector<types::SymbolInfo> s) { co_return s; }
    static exchanges::Deferred<quelt_core::util::Decimal> price() { co_return quelt_core::util::Decimal{}; }
    static exchanges::Deferred<std::uint32_t> one() { co_return 1u; }
    static exchanges::Deferred<void> done() { co_return std::expected<void, quelt_core::Error>{}; }

    types::Exchange exchange_;
    std::vector<types::SymbolInfo> symbols_;
};

// What one start-up was handed, reduced to what the tests compare.
struct InitCall {
    types::Exchange exchange;
    std::size_t credentials = 0;
    std::optional<std::size_t> symbols;
    // The index of the venue record's variant; 0 for the record venues.
    std::optional<std::size_t> metadata_variant;
    bool provider = false;
    std::optional<exchange_core::ProxyEndpoint> proxy;
    bool instant_order_display = false;
};

inline std::size_t variant_index(const exchanges::CachedMetadata& metadata) {
    return std::visit(
        [](const auto& record) -> std::size_t {
            if constexpr (requires { record.index(); })
                return record.index();
            else
                return 0;
        },
        metadata);
}

// Start-ups for every venue that record their calls and build a fake
// adapter, or fail with the venue market's planted error.
struct FakeVenues {
    std::mutex mutex;
    std::vector<InitCall> calls;
    std::vector<std::pair<types::Exchange, std::string>> failures;
    // Runs inside a start-up before it answers, for tests of overlap.
    std::function<boost::asio::awaitable<void>(types::Exchange)> before_answer;

    std::vector<InitCall> taken_calls() {
        std::lock_guard lock(mutex);
        return calls;
    }

    exchanges::AdapterTable table() {
        exchanges::AdapterTable table{};
        for (const auto name : types::all_exchange_names)
            table[static_cast<std::size_t>(name)] = [this, name](exchanges::AdapterInitArgs args) {
                return start(name, std::move(args));
            };
        return table;
    }

private:
    exchanges::Deferred<exchanges::ExchangeApiBox> start(types::ExchangeName name, exchanges::AdapterInitArgs args) {
        const types::Exchange exchange{name, args.market_type};
        std::optional<std::string> failure;
        {
            std::lock_guard lock(mutex);
            InitCall call{exchange, args.credentials.size(), std::nullopt, std::nullopt,
                          args.provider != nullptr, args.proxy, args.instant_order_display};
            if (args.symbols) call.symbols = args.symbols->size();
            if (args.metadata) call.metadata_variant = variant_index(*args.metadata);
            calls.push_back(std::move(call));
            for (const auto& [key, text] : failures)
                if (key == exchange) failure = text;
        }
        if (before_answer) co_await before_answer(exchange);
        if (failure) co_return std::unexpected(quelt_core::Error(*failure));
        co_return std::make_unique<FakeAdapter>(exchange, args.symbols.value_or(std::vector<types::SymbolInfo>{}));
    }
};

// Drives one future to its end on a private event loop.
template <class T>
T run_to_end(boost::asio::awaitable<T> future) {
    boost::asio::io_context io;
    auto result = boost::asio::co_spawn(io, std::move(future), boost::asio::use_future);
    io.run();
    return result.get();
}

}  // namespace quelt_test
