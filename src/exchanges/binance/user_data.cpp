#include "exchanges/binance/user_data.h"

#include <array>

#include "core/exchanges/types/kline.h"

namespace binance {

namespace types = quelt_core::exchanges::types;
using quelt_core::util::Decimal;

namespace {

template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};

// Fees in other assets are not money the account's results can add up.
constexpr std::array<std::string_view, 5> fee_assets{"USDT", "USDC", "BUSD", "FDUSD", "USD"};

const Decimal& first_non_zero(const Decimal& first, const Decimal& second) {
    return first.is_zero() ? second : first;
}

types::UtcTime time_of(std::int64_t millis) {
    return types::utc_time_from_unix_millis(millis).value_or(types::UtcTime{});
}

types::Side side_of(std::string_view side) { return side == "SELL" ? types::Side::Sell : types::Side::Buy; }

Decimal fee_of(const BinanceOrderUpdate& update) {
    if (!update.commission || !update.commission_asset) return Decimal{};
    for (auto asset : fee_assets)
        if (*update.commission_asset == asset) return update.commission->abs();
    return Decimal{};
}

user_data_item::OrderItem order_item(const BinanceOrderUpdate& update, BinanceUserDataMarket market) {
    const auto order_id = std::to_string(update.order_id);
    types::AccountOrder order;
    order.client_id = update.client_id;
    order.order_id = order_id;
    order.symbol = update.symbol;
    order.side = side_of(update.side);
    order.price = first_non_zero(update.price, update.stop_price);
    order.qty = update.quantity - update.cumulative_qty;
    order.time = time_of(update.time_ms);
    order.order_type = binance_order_type(update.order_type, market);
    if (!update.stop_price.is_zero()) order.trigger_price = update.stop_price;
    order.reduce_only = update.reduce_only;

    user_data_item::OrderItem item{std::move(order), std::nullopt};
    if (update.status == BinanceOrderStatus::Filled || update.status == BinanceOrderStatus::PartiallyFilled) {
        item.fill = types::AccountTrade{
            .order_id = order_id,
            .symbol = update.symbol,
            .price = first_non_zero(update.last_filled_price, update.price),
            .qty = update.last_filled_qty,
            .pnl = update.realized_profit.value_or(Decimal{}),
            .fee = fee_of(update),
            .side = side_of(update.side),
            .time = time_of(update.time_ms),
        };
    }
    return item;
}

user_data_item::AccountItem account_item(const AccountUpdateEvent& account) {
    user_data_item::AccountItem item;
    for (const auto& b : account.balances)
        item.balances.push_back({b.asset, b.free.normalize(), b.locked.normalize()});
    for (const auto& p : account.positions) {
        types::UnifiedPosition position;
        position.symbol = p.symbol;
        position.price = p.entry_price.normalize();
        position.amount = p.amount.normalize();
        position.server_pnl = p.unrealized_pnl.normalize();
        item.positions.push_back(std::move(position));
    }
    return item;
}

user_data_item::OcoListItem oco_item(const OcoListStatus& list) {
    user_data_item::OcoListItem item{std::to_string(list.order_list_id), list.contingency_type, list.list_status_type,
                                     list.list_order_status, list.list_client_order_id, list.time_ms, {}};
    for (const auto& leg : list.legs) item.legs.push_back({std::to_string(leg.order_id), leg.client_order_id});
    return item;
}

}  // namespace

types::OrderType binance_order_type(std::string_view venue_type, BinanceUserDataMarket market) {
    const bool futures = market == BinanceUserDataMarket::UsdmFutures;
    if (venue_type == "MARKET") return types::OrderType::Market;
    if (venue_type == "STOP_MARKET" || venue_type == "TAKE_PROFIT_MARKET" || venue_type == "STOP_LOSS")
        return types::OrderType::StopMarket;
    if (venue_type == "TAKE_PROFIT") return futures ? types::OrderType::StopLimit : types::OrderType::StopMarket;
    if (venue_type == "STOP" || venue_type == "STOP_LOSS_LIMIT" || venue_type == "TAKE_PROFIT_LIMIT")
        return types::OrderType::StopLimit;
    if (venue_type == "TRAILING_STOP_MARKET") return types::OrderType::TrailingStop;
    return types::OrderType::Limit;
}

std::optional<BinanceUserDataItem> binance_convert_user_data_event(const BinanceUserDataEvent& event,
                                                                   BinanceUserDataMarket market) {
    namespace ev = user_data_event;
    using Item = std::optional<BinanceUserDataItem>;
    return std::visit(
        Overloaded{
            [&](const ev::ExecutionReport& e) -> Item { return order_item(e.order, market); },
            [&](const ev::OrderTradeUpdate& e) -> Item { return order_item(e.order, market); },
            [](const ev::OutboundAccountPosition& e) -> Item { return account_item(e.account); },
            [](const ev::AccountUpdate& e) -> Item { return account_item(e.account); },
            [](const ev::AlgoUpdate& e) -> Item {
                return user_data_item::AlgoUpdateItem{std::to_string(e.update.order.algo_id), e.update.order,
                                                      e.update.time_ms};
            },
            [](const ev::ListStatus& e) -> Item { return oco_item(e.list); },
            [](const ev::ListenKeyExpired&) -> Item { return std::nullopt; },
            [](const ev::Unknown&) -> Item { return std::nullopt; },
        },
        event);
}

}  // namespace binance
