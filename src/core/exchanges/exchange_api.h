// src/core/exchanges/exchange_api.h
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/exchanges/common/chart_session.h"
#include "core/exchanges/common/shared_charts.h"
#include "core/exchanges/types/account_list.h"
#include "core/exchanges/types/account_order.h"
#include "core/exchanges/types/connection_credentials.h"
#include "core/exchanges/types/error.h"
#include "core/exchanges/types/exchange.h"
#include "core/exchanges/types/funding.h"
#include "core/exchanges/types/kline.h"
#include "core/exchanges/types/oco_order_request.h"
#include "core/exchanges/types/order.h"
#include "core/exchanges/types/public_trade.h"
#include "core/exchanges/types/symbol_info.h"
#include "core/exchanges/types/ticker.h"
#include "core/exchanges/types/time_frame.h"
#include "core/exchanges/types/user_data_state.h"
#include "core/exchanges/types/ws/stream_handles.h"
#include "core/order_book/live_book_registry.h"
#include "core/util/decimal.h"
#include "core/util/task.h"

namespace quelt_core::exchanges {

// What a deferred operation hands back: the caller runs it on the runtime;
// it owns copies of what it needs, never the adapter, so it may outlive it.
template <class T>
using Deferred = boost::asio::awaitable<std::expected<T, Error>>;

// A candle reduced to what a sparkline needs: open time and three prices.
struct CompactKline {
    types::UtcTime open_time{};
    util::Decimal high;
    util::Decimal low;
    util::Decimal close;

    friend bool operator==(const CompactKline&, const CompactKline&) = default;
};

// One tier of a venue's leverage table: up to `notional_cap` of position
// value the account may use `initial_leverage`.
struct LeverageBracket {
    std::uint32_t initial_leverage = 0;
    util::Decimal notional_cap;

    friend bool operator==(const LeverageBracket&, const LeverageBracket&) = default;
};

// A chain a venue withdraws to.
struct WithdrawChain {
    std::uint64_t chain_id = 0;
    std::string name;

    friend bool operator==(const WithdrawChain&, const WithdrawChain&) = default;
};

// Which way an internal transfer moves funds.
enum class TransferDirection : std::uint8_t { SpotToFutures = 0, FuturesToSpot = 1 };

// An account's order-sending worker. Dropping it stops the worker.
struct TradeWorker {
    util::TaskHandle task;
};

// The 16 bytes of a pane's UUID.
using PaneId = common::PaneId;

// Who holds an order-book subscription: one instance of one pane's content,
// for the market alone or with an account's orders overlaid.
struct OrderBookSubscriber {
    PaneId pane_id{};
    std::uint64_t instance = 0;
    std::optional<std::string> account_key;

    friend bool operator==(const OrderBookSubscriber&, const OrderBookSubscriber&) = default;
};

// What a pane asks for when it opens a market's book and trades.
struct OrderBookSubscription {
    std::string symbol;
    OrderBookSubscriber subscriber;
};

// An adapter's running order-book streams, one per subscriber. The entry
// owns the stream's task: dropping it aborts the stream. Used from the
// interface thread; the mutex is held only for the list operation.
class OrderBookStreams {
public:
    // Registers the stream; one already held for the same subscriber is
    // replaced and stopped.
    void insert(OrderBookSubscriber subscriber, util::TaskHandle task);

    // Stops and forgets the subscriber's stream; false when it had none.
    bool remove(const OrderBookSubscriber& subscriber);

    [[nodiscard]] bool contains(const OrderBookSubscriber& subscriber) const;
    [[nodiscard]] std::size_t size() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<OrderBookSubscriber, util::TaskHandle>> streams_;
};

// The account list seen without its venue's record type, so the interface's
// default account operations are written once.
class AccountDirectory {
public:
    virtual ~AccountDirectory() = default;

    [[nodiscard]] virtual std::optional<types::UserDataState> take_account_update(std::string_view key) = 0;
    [[nodiscard]] virtual std::optional<types::UserDataHandles> account_handles(std::string_view key) const = 0;
    [[nodiscard]] virtual std::vector<std::string> connected_api_keys() const = 0;
    [[nodiscard]] virtual std::vector<std::pair<std::string, bool>> connected_accounts() const = 0;
    [[nodiscard]] virtual bool take_accounts_changed() = 0;
    virtual bool remove_auth(std::string_view key) = 0;
};

// A venue's `AccountList<Record>` behind the directory; copies share the list.
template <class Record>
class AccountListDirectory final : public AccountDirectory {
public:
    explicit AccountListDirectory(std::shared_ptr<types::AccountList<Record>> list) : list_(std::move(list)) {}

    std::optional<types::UserDataState> take_account_update(std::string_view key) override {
        return list_->take_account_update(key);
    }
    std::optional<types::UserDataHandles> account_handles(std::string_view key) const override {
        return list_->account_handles(key);
    }
    std::vector<std::string> connected_api_keys() const override { return list_->connected_api_keys(); }
    std::vector<std::pair<std::string, bool>> connected_accounts() const override {
        return list_->connected_accounts();
    }
    bool take_accounts_changed() override { return list_->take_accounts_changed(); }
    bool remove_auth(std::string_view key) override { return list_->remove_auth(key); }

private:
    std::shared_ptr<types::AccountList<Record>> list_;
};

// The least account record: a venue without more to keep per account, or
// one that has no accounts at all.
struct BasicAccountRecord {
    std::string key;
    types::UserDataHandles handles;
};

// What an adapter shares with the work it starts, so that tasks hold these
// handles and never the adapter. A null part is filled with a fresh one by
// the interface's constructor, except `book_streams`: a venue whose streams
// are not kept per subscriber passes null.
struct AdapterShared {
    std::shared_ptr<AccountDirectory> accounts;
    std::shared_ptr<types::NoticeQueue> notices;
    std::shared_ptr<common::SharedCharts> charts;
    std::shared_ptr<order_book::LiveBookRegistry> books;
    std::shared_ptr<OrderBookStreams> book_streams = std::make_shared<OrderBookStreams>();
};

// The one interface through which the terminal talks to a venue. The
// operations keep their fixed order. Immediate ones answer at once and take
// only short locks; deferred ones return a future to run on the runtime;
// starting ones spawn their work and return, reporting later through the
// account state, the notices or the live books. An adapter that lacks a
// feature inherits a default that answers predictably instead of failing.
// Every operation but set_symbols is called on a shared adapter.
class ExchangeApi {
public:
    explicit ExchangeApi(AdapterShared shared = {});
    virtual ~ExchangeApi() = default;
    ExchangeApi(const ExchangeApi&) = delete;
    ExchangeApi& operator=(const ExchangeApi&) = delete;

    // 0: the instrument list.
    [[nodiscard]] virtual std::span<const types::SymbolInfo> symbols() const = 0;
    // 1: the instrument list, freshly downloaded.
    [[nodiscard]] virtual Deferred<std::vector<types::SymbolInfo>> fetch_instruments() const = 0;
    // 2: replaces the held list.
    virtual void set_symbols(std::vector<types::SymbolInfo> symbols) = 0;
    // 3: the instrument metadata as JSON for the metadata cache.
    [[nodiscard]] virtual std::optional<std::string> metadata_for_cache() const;
    // 4: always a prefix of the five kinds in their order.
    [[nodiscard]] virtual std::span<const types::OrderType> supported_order_kinds() const = 0;
    // 5
    [[nodiscard]] virtual Deferred<util::Decimal> last_price(std::string symbol) const = 0;
    // 6
    [[nodiscard]] virtual Deferred<std::vector<types::PublicTrade>> fetch_recent_trades(std::string symbol,
                                                                                      std::uint32_t count) const;
    // 7
    [[nodiscard]] virtual Deferred<std::vector<CompactKline>> fetch_klines(std::string symbol,
                                                                           types::TimeFrame time_frame,
                                                                           std::uint32_t count) const;
    // 8: candles that end before `end`.
    [[nodiscard]] virtual Deferred<std::vector<types::Kline>> fetch_kline_history(std::string symbol,
                                                                                types::TimeFrame time_frame,
                                                                                types::UtcTime end,
                                                                                std::uint32_t count) const;
    // 9: the account's changed parts since the last take.
    [[nodiscard]] virtual std::optional<types::UserDataState> take_account_update(std::string_view key) const;
    // 10
    [[nodiscard]] virtual std::optional<types::UserDataHandles> account_handles(std::string_view key) const;
    // 11
    [[nodiscard]] virtual std::optional<types::TickerMap> take_ticker_updates() const;
    // 12
    [[nodiscard]] virtual Deferred<std::vector<types::Ticker24h>> fetch_ticker_24h() const;
    // 13
    [[nodiscard]] virtual Deferred<std::optional<types::FundingInfo>> fetch_funding_info(std::string symbol) const;
    // 14: the account's fills from `start` up to the call.
    [[nodiscard]] virtual Deferred<std::vector<types::AccountTrade>> fetch_trade_history(
        std::string key, types::UtcTime start, std::vector<std::string> symbols) const;
    // 15: the account's funding payments from `start` up to the call.
    [[nodiscard]] virtual Deferred<std::vector<types::FundingPayment>> fetch_funding_history(
        std::string key, types::UtcTime start, std::vector<std::string> symbols) const;
    // 16: starts the book and trades streams for the subscriber.
    virtual void subscribe_order_book_and_trades(OrderBookSubscription subscription) const = 0;
    // 17: drops the subscriber's books, then stops its stream.
    virtual void unsubscribe_order_book(const PaneId& pane_id, std::uint64_t instance,
                                        std::optional<std::string> account_key) const;
    // 18: starts the chart stream, registers it and returns the pane's handles.
    [[nodiscard]] virtual common::ChartSessionHandles subscribe_chart(types::SymbolInfo symbol_info,
                                                                      types::TimeFrame time_frame,
                                                                      common::ChartKey key) const = 0;
    // 19: a key without a session is ignored.
    virtual void unsubscribe_chart(const common::ChartKey& key) const;
    // 20
    [[nodiscard]] virtual std::vector<std::string> connected_api_keys() const;
    // 21: key and whether its account state is live.
    [[nodiscard]] virtual std::vector<std::pair<std::string, bool>> connected_accounts() const;
    // 22
    [[nodiscard]] virtual bool take_accounts_changed() const;
    // 23
    [[nodiscard]] virtual std::span<const types::TimeFrame> supported_time_frames() const = 0;
    // 24
    [[nodiscard]] virtual Deferred<std::uint32_t> get_leverage(std::string key, std::string symbol) const = 0;
    // 25
    [[nodiscard]] virtual Deferred<void> set_leverage(std::string key, std::string symbol,
                                                      std::uint32_t leverage) const = 0;
    // 26
    [[nodiscard]] virtual bool is_trading_ready() const;
    // 27: whether the automatic stop-loss after a smart-level order works here.
    [[nodiscard]] virtual bool supports_sml_auto_stop_loss() const;
    // 28: whether the venue trails this conditional order itself.
    [[nodiscard]] virtual bool supports_native_trailing(const types::PlaceOrder& order) const;
    // 29
    [[nodiscard]] virtual Deferred<std::vector<LeverageBracket>> get_leverage_brackets(std::string key,
                                                                                     std::string symbol) const;
    // 30
    [[nodiscard]] virtual Deferred<util::Decimal> get_max_position_reference(types::Exchange market,
                                                                             std::string first,
                                                                             std::string second) const;
    // 31
    [[nodiscard]] virtual Deferred<util::Decimal> query_max_position(types::Exchange market, std::string first,
                                                                     std::string second) const;
    // 32
    [[nodiscard]] virtual std::optional<util::Decimal> query_leverage_limit(types::Exchange market,
                                                                            std::string_view first,
                                                                            std::string_view second,
                                                                            std::uint32_t number) const;
    // 33
    virtual void place_order(std::string key, types::PlaceOrder order) const = 0;
    // 34
    virtual void place_oco_order(std::string key, types::OcoOrderRequest request) const;
    // 35
    virtual void cancel_oco_order(std::string key, std::string symbol, std::uint64_t order_list_id) const;
    // 36
    virtual void reverse_position(std::string key, types::PlaceOrder order) const = 0;
    // 37: cancels the orders with these ids.
    virtual void cancel_orders(std::string key, std::string symbol, std::vector<std::string> order_ids) const = 0;
    // 38
    [[nodiscard]] virtual Deferred<void> cancel_all_orders(std::string key, std::string symbol) const = 0;
    // 39: checks the credentials with the venue and prepares the account.
    [[nodiscard]] virtual Deferred<void> connect_account(types::ConnectionCredentials credentials) const = 0;
    // 40: promotes what connect_account prepared into the account list.
    virtual void add_auth(const types::ConnectionCredentials& credentials) const = 0;
    // 41: always true.
    virtual bool remove_auth(std::string_view key) const;
    // 42
    [[nodiscard]] virtual std::expected<TradeWorker, Error> trade_worker(std::string key) const = 0;
    // 43
    [[nodiscard]] virtual types::ws::StreamHandles<types::TickerMap> subscribe_tickers(std::string text) const;
    // 44: the notices queued since the last call, oldest first.
    [[nodiscard]] virtual std::vector<types::Notice> take_notices() const;
    // 45
    [[nodiscard]] virtual bool supports_transfer() const;
    // 46
    [[nodiscard]] virtual bool supports_withdraw() const;
    // 47
    [[nodiscard]] virtual std::span<const WithdrawChain> withdraw_chains() const;
    // 48
    [[nodiscard]] virtual Deferred<void> transfer(std::string key, util::Decimal amount, std::string asset,
                                                  TransferDirection direction) const;
    // 49
    [[nodiscard]] virtual Deferred<void> withdraw(std::string key, std::uint64_t chain_id, std::string asset,
                                                  util::Decimal amount, util::Decimal fee,
                                                  std::string address) const;
    // 50
    [[nodiscard]] virtual Deferred<util::Decimal> estimate_fee(std::uint64_t chain_id, std::string asset) const;

protected:
    [[nodiscard]] const AdapterShared& shared() const { return shared_; }

    // Adapters move while they are being built, before anything shares them.
    ExchangeApi(ExchangeApi&&) = default;
    ExchangeApi& operator=(ExchangeApi&&) = default;

    // How a starting operation refuses: a notice without a code for the
    // user, the queue's flag raised and the interface woken.
    void refuse_with_notice(std::string text) const;

private:
    AdapterShared shared_;
};

// The boxed adapter the registry keeps.
using ExchangeApiBox = std::unique_ptr<ExchangeApi>;

// One venue market's load: its key with the adapter or why it failed.
struct ExchangeApiLoad {
    types::Exchange exchange;
    std::expected<ExchangeApiBox, Error> api;
};

// Awaits an adapter's construction and boxes it as the interface. Dropping
// the returned future before it finishes drops the construction where it
// stands. `construction` yields the adapter or a pointer to it.
template <class Built>
[[nodiscard]] boost::asio::awaitable<ExchangeApiLoad> box_exchange_api(
    types::Exchange exchange, boost::asio::awaitable<std::expected<Built, Error>> construction) {
    auto built = co_await std::move(construction);
    if (!built) co_return ExchangeApiLoad{exchange, std::unexpected(std::move(built.error()))};
    if constexpr (std::is_convertible_v<Built, ExchangeApiBox>) {
        co_return ExchangeApiLoad{exchange, ExchangeApiBox(std::move(*built))};
    } else {
        co_return ExchangeApiLoad{exchange, ExchangeApiBox(std::make_unique<Built>(std::move(*built)))};
    }
}

}  // namespace quelt_core::exchanges
