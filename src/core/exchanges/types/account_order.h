// src/core/exchanges/types/account_order.h
#pragma once

#include <optional>
#include <string>

#include <boost/describe/class.hpp>

#include "core/exchanges/types/order.h"
#include "core/exchanges/types/time_frame.h"
#include "core/util/decimal.h"

namespace quelt_core::exchanges::types {

// One open order of an account, the same for every venue: the account state
// keeps these by symbol and order id, and the order book draws them over its
// levels. The field order matters: the account state's fingerprint walks the
// fields in declaration order.
struct AccountOrder {
    std::optional<std::string> client_id;
    std::string order_id;
    std::string symbol;
    Side side = Side::Buy;
    util::Decimal price;
    util::Decimal qty;  // what is still open; zero means the order is gone
    UtcTime time{};
    OrderType order_type = OrderType::Limit;
    std::optional<util::Decimal> trigger_price;
    bool reduce_only = false;

    friend bool operator==(const AccountOrder&, const AccountOrder&) = default;
};
BOOST_DESCRIBE_STRUCT(AccountOrder, (),
                      (client_id, order_id, symbol, side, price, qty, time, order_type, trigger_price, reduce_only))

// One fill of an account, as trade history and the user-data streams
// deliver it.
struct AccountTrade {
    std::string order_id;
    std::string symbol;
    util::Decimal price;
    util::Decimal qty;
    util::Decimal pnl;
    util::Decimal fee;
    Side side = Side::Buy;
    UtcTime time{};

    friend bool operator==(const AccountTrade&, const AccountTrade&) = default;
};
BOOST_DESCRIBE_STRUCT(AccountTrade, (), (order_id, symbol, price, qty, pnl, fee, side, time))

// The balance of one asset: what is free to trade and what orders or
// positions hold.
struct Balance {
    std::string asset;
    util::Decimal free;
    util::Decimal used;

    friend bool operator==(const Balance&, const Balance&) = default;
};
BOOST_DESCRIBE_STRUCT(Balance, (), (asset, free, used))

// One open position of an account on one symbol. Venues that report no
// position id, lot display or server-side profit leave those absent.
struct UnifiedPosition {
    std::optional<std::string> id;
    std::string symbol;
    util::Decimal price;   // the entry price
    util::Decimal amount;  // the signed size: negative for a short position
    std::optional<util::Decimal> display_lots;
    std::optional<util::Decimal> server_pnl;

    friend bool operator==(const UnifiedPosition&, const UnifiedPosition&) = default;
};
BOOST_DESCRIBE_STRUCT(UnifiedPosition, (), (id, symbol, price, amount, display_lots, server_pnl))

}  // namespace quelt_core::exchanges::types
