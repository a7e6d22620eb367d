#include "core/exchanges/exchange_api.h"

#include <algorithm>

namespace quelt_core::exchanges {

namespace {

// The default deferred bodies. Each future holds nothing, neither the
// adapter nor the arguments (released when the operation returns), and
// completes on its first resumption.
template <class T>
Deferred<T> ready_empty() {
    co_return T{};
}

template <class T>
Deferred<T> ready_error(const char* text) {
    co_return std::unexpected(Error(text));
}

}  // namespace

// ---- OrderBookStreams ------------------------------------------------------

void OrderBookStreams::insert(OrderBookSubscriber subscriber, util::TaskHandle task) {
    util::TaskHandle replaced;
    std::lock_guard lock(mutex_);
    for (auto& [held, handle] : streams_) {
        if (held != subscriber) continue;
        replaced = std::exchange(handle, std::move(task));
        return;
    }
    streams_.emplace_back(std::move(subscriber), std::move(task));
}

bool OrderBookStreams::remove(const OrderBookSubscriber& subscriber) {
    util::TaskHandle stopped;  // dropped after the lock, which aborts the stream
    std::lock_guard lock(mutex_);
    const auto it = std::find_if(streams_.begin(), streams_.end(),
                                 [&](const auto& entry) { return entry.first == subscriber; });
    if (it == streams_.end()) return false;
    stopped = std::move(it->second);
    streams_.erase(it);
    return true;
}

bool OrderBookStreams::contains(const OrderBookSubscriber& subscriber) const {
    std::lock_guard lock(mutex_);
    return std::any_of(streams_.begin(), streams_.end(),
                       [&](const auto& entry) { return entry.first == subscriber; });
}

std::size_t OrderBookStreams::size() const {
    std::lock_guard lock(mutex_);
    return streams_.size();
}

// ---- ExchangeApi -----------------------------------------------------------

ExchangeApi::ExchangeApi(AdapterShared shared) : shared_(std::move(shared)) {
    if (!shared_.accounts)
        shared_.accounts = std::make_shared<AccountListDirectory<BasicAccountRecord>>(
            std::make_shared<types::AccountList<BasicAccountRecord>>());
    if (!shared_.notices) shared_.notices = std::make_shared<types::NoticeQueue>();
    if (!shared_.charts) shared_.charts = std::make_shared<common::SharedCharts>();
    if (!shared_.books) shared_.books = std::make_shared<order_book::LiveBookRegistry>();
}

void ExchangeApi::refuse_with_notice(std::string text) const {
    shared_.notices->put(types::Notice{-1, std::move(text)});
}

std::optional<std::string> ExchangeApi::metadata_for_cache() const { return std::nullopt; }

Deferred<std::vector<types::PublicTrade>> ExchangeApi::fetch_recent_trades(std::string, std::uint32_t) const {
    return ready_empty<std::vector<types::PublicTrade>>();
}

Deferred<std::vector<CompactKline>> ExchangeApi::fetch_klines(std::string, types::TimeFrame, std::uint32_t) const {
    return ready_empty<std::vector<CompactKline>>();
}

Deferred<std::vector<types::Kline>> ExchangeApi::fetch_kline_history(std::string, types::TimeFrame, types::UtcTime,
                                                                     std::uint32_t) const {
    return ready_empty<std::vector<types::Kline>>();
}

std::optional<types::UserDataState> ExchangeApi::take_account_update(std::string_view key) const {
    return shared_.accounts->take_account_update(key);
}

std::optional<types::UserDataHandles> ExchangeApi::account_handles(std::string_view key) const {
    return shared_.accounts->account_handles(key);
}

std::optional<types::TickerMap> ExchangeApi::take_ticker_updates() const { return std::nullopt; }

Deferred<std::vector<types::Ticker24h>> ExchangeApi::fetch_ticker_24h() const {
    return ready_empty<std::vector<types::Ticker24h>>();
}

Deferred<std::optional<types::FundingInfo>> ExchangeApi::fetch_funding_info(std::string) const {
    return ready_empty<std::optional<types::FundingInfo>>();
}

Deferred<std::vector<types::AccountTrade>> ExchangeApi::fetch_trade_history(std::string, types::UtcTime,
                                                                            std::vector<std::string>) const {
    return ready_empty<std::vector<types::AccountTrade>>();
}

Deferred<std::vector<types::FundingPayment>> ExchangeApi::fetch_funding_history(std::string, types::UtcTime,
                                                                                std::vector<std::string>) const {
    return ready_empty<std::vector<types::FundingPayment>>();
}

void ExchangeApi::unsubscribe_order_book(const PaneId& pane_id, std::uint64_t instance,
                                         std::optional<std::string> account_key) const {
    shared_.books->remove_subscriber(pane_id, instance, account_key);
    if (shared_.book_streams)
        shared_.book_streams->remove(OrderBookSubscriber{pane_id, instance, std::move(account_key)});
}

void ExchangeApi::unsubscribe_chart(const common::ChartKey& key) const { shared_.charts->remove(key); }

std::vector<std::string> ExchangeApi::connected_api_keys() const { return shared_.accounts->connected_api_keys(); }

std::vector<std::pair<std::string, bool>> ExchangeApi::connected_accounts() const {
    return shared_.accounts->connected_accounts();
}

bool ExchangeApi::take_accounts_changed() const { return shared_.accounts->take_accounts_changed(); }

bool ExchangeApi::is_trading_ready() const { return true; }

bool ExchangeApi::supports_sml_auto_stop_loss() const { return true; }

bool ExchangeApi::supports_native_trailing(const types::PlaceOrder&) const { return false; }

Deferred<std::vector<LeverageBracket>> ExchangeApi::get_leverage_brackets(std::string, std::string) const {
    return ready_error<std::vector<LeverageBracket>>("get_leverage_brackets not implemented for this exchange");
}

Deferred<util::Decimal> ExchangeApi::get_max_position_reference(types::Exchange, std::string, std::string) const {
    return ready_error<util::Decimal>("get_max_position_reference not implemented for this exchange");
}

Deferred<util::Decimal> ExchangeApi::query_max_position(types::Exchange, std::string, std::string) const {
    return ready_error<util::Decimal>("query_max_position not implemented for this exchange");
}

std::optional<util::Decimal> ExchangeApi::query_leverage_limit(types::Exchange, std::string_view, std::string_view,
                                                               std::uint32_t) const {
    return std::nullopt;
}

void ExchangeApi::place_oco_order(std::string, types::OcoOrderRequest) const {}

void ExchangeApi::cancel_oco_order(std::string, std::string, std::uint64_t) const {}

bool ExchangeApi::remove_auth(std::string_view key) const { return shared_.accounts->remove_auth(key); }

types::ws::StreamHandles<types::TickerMap> ExchangeApi::subscribe_tickers(std::string) const {
    return types::ws::new_stream_handles<types::TickerMap>();
}

std::vector<types::Notice> ExchangeApi::take_notices() const { return shared_.notices->take(); }

bool ExchangeApi::supports_transfer() const { return false; }

bool ExchangeApi::supports_withdraw() const { return false; }

std::span<const WithdrawChain> ExchangeApi::withdraw_chains() const { return {}; }

Deferred<void> ExchangeApi::transfer(std::string, util::Decimal, std::string, TransferDirection) const {
    return ready_error<void>("Transfer не поддерживается этой биржей");
}

Deferred<void> ExchangeApi::withdraw(std::string, std::uint64_t, std::string, util::Decimal, util::Decimal,
                                     std::string) const {
    return ready_error<void>("Withdraw не поддерживается этой биржей");
}

Deferred<util::Decimal> ExchangeApi::estimate_fee(std::uint64_t, std::string) const {
    return ready_error<util::Decimal>("Estimate fee не поддерживается этой биржей");
}

}  // namespace quelt_core::exchanges
