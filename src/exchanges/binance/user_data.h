#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/exchanges/types/account_order.h"
#include "core/exchanges/types/order.h"
#include "exchanges/binance/user_data_event.h"

namespace binance {

namespace user_data_item {

// An order update; `fill` when it reports a fill.
struct OrderItem {
    quelt_core::exchanges::types::AccountOrder order;
    std::optional<quelt_core::exchanges::types::AccountTrade> fill;
};

// Balances (asset, free, locked as `used`) and, for futures, positions;
// every decimal without trailing zeros.
struct AccountItem {
    std::vector<quelt_core::exchanges::types::Balance> balances;
    std::vector<quelt_core::exchanges::types::UnifiedPosition> positions;
};

struct AlgoUpdateItem {
    std::string algo_id;  // decimal text
    AlgoOrderUpdate update;
    std::int64_t time_ms = 0;
};

struct OcoLeg {
    std::string order_id;  // decimal text
    std::string client_order_id;
};

struct OcoListItem {
    std::string order_list_id;  // decimal text
    std::string contingency_type;
    std::string list_status_type;
    std::string list_order_status;
    std::string list_client_order_id;
    std::int64_t time_ms = 0;
    std::vector<OcoLeg> legs;
};

}  // namespace user_data_item

// What a user-data connection hands its processor.
using BinanceUserDataItem = std::variant<user_data_item::OrderItem, user_data_item::AccountItem,
                                         user_data_item::AlgoUpdateItem, user_data_item::OcoListItem>;

// The unified order kind of a venue order type. The two markets spell
// "TAKE_PROFIT" alike but mean a market order on spot and a limit order on
// futures.
[[nodiscard]] quelt_core::exchanges::types::OrderType binance_order_type(std::string_view venue_type,
                                                                         BinanceUserDataMarket market);

// The item of a passing event; none for kinds that carry nothing for the
// account (Unknown, and ListenKeyExpired, which its connection turns into an
// error).
[[nodiscard]] std::optional<BinanceUserDataItem> binance_convert_user_data_event(const BinanceUserDataEvent& event,
                                                                                 BinanceUserDataMarket market);

}  // namespace binance
