#pragma once

// The user-data events as the venue sends them: one described record per
// event kind, its one-letter keys renamed beside the description, and one
// internally tagged type per market that picks the record by "e". Read
// through the codec's JSON reader (user_data_event.cpp turns them into the
// events the client hands on); docs/wire-records.md walks through them.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <boost/describe/class.hpp>

#include "core/codec/record.h"
#include "core/util/decimal.h"
#include "exchanges/binance/wire.h"
#include "exchanges/binance/ws_api.h"

namespace binance::wire {

using quelt_core::codec::FieldRename;
using quelt_core::util::Decimal;
using Keys = std::string_view;

// Spot "executionReport". A price the order does not have (a market
// order's, a stop order's before it triggers) is sent as zero or not at
// all, so those read as zero when missing.
struct ExecutionReport {
    std::string symbol;
    std::optional<std::string> client_id;
    std::string side;
    std::string order_type;
    Decimal quantity;
    Decimal price;
    Decimal stop_price;
    BinanceOrderStatus status = BinanceOrderStatus::Other;
    std::int64_t order_id = 0;
    Decimal last_filled_qty;
    Decimal cumulative_qty;
    Decimal last_filled_price;
    std::optional<Decimal> commission;
    std::optional<std::string> commission_asset;
    bool reduce_only = false;
    std::int64_t time_ms = 0;
};
BOOST_DESCRIBE_STRUCT(ExecutionReport, (),
                      (symbol, client_id, side, order_type, quantity, price, stop_price, status, order_id,
                       last_filled_qty, cumulative_qty, last_filled_price, commission, commission_asset, reduce_only,
                       time_ms))
struct ExecutionReportRules {
    static constexpr std::string_view name = "executionReport";
    static constexpr std::array rename{
        FieldRename{"symbol", "s"},          FieldRename{"client_id", "c"},
        FieldRename{"side", "S"},            FieldRename{"order_type", "o"},
        FieldRename{"quantity", "q"},        FieldRename{"price", "p"},
        FieldRename{"stop_price", "P"},      FieldRename{"status", "X"},
        FieldRename{"order_id", "i"},        FieldRename{"last_filled_qty", "l"},
        FieldRename{"cumulative_qty", "z"},  FieldRename{"last_filled_price", "L"},
        FieldRename{"commission", "n"},      FieldRename{"commission_asset", "N"},
        FieldRename{"reduce_only", "R"},     FieldRename{"time_ms", "T"},
    };
    static constexpr std::array defaulted{Keys{"p"}, Keys{"P"}, Keys{"l"}, Keys{"z"}, Keys{"L"}, Keys{"R"}};
};
ExecutionReportRules codec_rules(const ExecutionReport*);

// The "o" of a futures "ORDER_TRADE_UPDATE": the spot letters, the stop
// price under "sp", and the futures-only average price, realised profit
// and reduce-only flag.
struct FuturesOrder {
    std::string symbol;
    std::optional<std::string> client_id;
    std::string side;
    std::string order_type;
    Decimal quantity;
    Decimal price;
    Decimal stop_price;
    BinanceOrderStatus status = BinanceOrderStatus::Other;
    std::int64_t order_id = 0;
    Decimal last_filled_qty;
    Decimal cumulative_qty;
    Decimal last_filled_price;
    Decimal average_price;
    std::optional<Decimal> commission;
    std::optional<std::string> commission_asset;
    std::optional<Decimal> realized_profit;
    bool reduce_only = false;
    std::int64_t time_ms = 0;
};
BOOST_DESCRIBE_STRUCT(FuturesOrder, (),
                      (symbol, client_id, side, order_type, quantity, price, stop_price, status, order_id,
                       last_filled_qty, cumulative_qty, last_filled_price, average_price, commission,
                       commission_asset, realized_profit, reduce_only, time_ms))
struct FuturesOrderRules {
    static constexpr std::array rename{
        FieldRename{"symbol", "s"},          FieldRename{"client_id", "c"},
        FieldRename{"side", "S"},            FieldRename{"order_type", "o"},
        FieldRename{"quantity", "q"},        FieldRename{"price", "p"},
        FieldRename{"stop_price", "sp"},     FieldRename{"status", "X"},
        FieldRename{"order_id", "i"},        FieldRename{"last_filled_qty", "l"},
        FieldRename{"cumulative_qty", "z"},  FieldRename{"last_filled_price", "L"},
        FieldRename{"average_price", "ap"},  FieldRename{"commission", "n"},
        FieldRename{"commission_asset", "N"}, FieldRename{"realized_profit", "rp"},
        FieldRename{"reduce_only", "R"},     FieldRename{"time_ms", "T"},
    };
    static constexpr std::array defaulted{Keys{"p"}, Keys{"sp"}, Keys{"l"}, Keys{"z"},
                                          Keys{"L"}, Keys{"ap"}, Keys{"R"}};
};
FuturesOrderRules codec_rules(const FuturesOrder*);

struct OrderTradeUpdate {
    std::int64_t time_ms = 0;
    FuturesOrder order;
};
BOOST_DESCRIBE_STRUCT(OrderTradeUpdate, (), (time_ms, order))
struct OrderTradeUpdateRules {
    static constexpr std::string_view name = "ORDER_TRADE_UPDATE";
    static constexpr std::array rename{FieldRename{"time_ms", "T"}, FieldRename{"order", "o"}};
    static constexpr std::array defaulted{Keys{"T"}};
};
OrderTradeUpdateRules codec_rules(const OrderTradeUpdate*);

// Spot "outboundAccountPosition": each asset's free and locked amounts.
struct SpotBalance {
    std::string asset;
    Decimal free;
    Decimal locked;
};
BOOST_DESCRIBE_STRUCT(SpotBalance, (), (asset, free, locked))
struct SpotBalanceRules {
    static constexpr std::array rename{FieldRename{"asset", "a"}, FieldRename{"free", "f"},
                                       FieldRename{"locked", "l"}};
};
SpotBalanceRules codec_rules(const SpotBalance*);

struct OutboundAccountPosition {
    std::int64_t time_ms = 0;
    std::vector<SpotBalance> balances;
};
BOOST_DESCRIBE_STRUCT(OutboundAccountPosition, (), (time_ms, balances))
struct OutboundAccountPositionRules {
    static constexpr std::string_view name = "outboundAccountPosition";
    static constexpr std::array rename{FieldRename{"time_ms", "E"}, FieldRename{"balances", "B"}};
    static constexpr std::array defaulted{Keys{"E"}};
};
OutboundAccountPositionRules codec_rules(const OutboundAccountPosition*);

// Futures "ACCOUNT_UPDATE": wallet and cross-wallet balances, positions.
struct FuturesBalance {
    std::string asset;
    Decimal wallet;
    Decimal cross_wallet;
};
BOOST_DESCRIBE_STRUCT(FuturesBalance, (), (asset, wallet, cross_wallet))
struct FuturesBalanceRules {
    static constexpr std::array rename{FieldRename{"asset", "a"}, FieldRename{"wallet", "wb"},
                                       FieldRename{"cross_wallet", "cw"}};
};
FuturesBalanceRules codec_rules(const FuturesBalance*);

struct FuturesPosition {
    std::string symbol;
    Decimal amount;
    Decimal entry_price;
    Decimal unrealized_pnl;
};
BOOST_DESCRIBE_STRUCT(FuturesPosition, (), (symbol, amount, entry_price, unrealized_pnl))
struct FuturesPositionRules {
    static constexpr std::array rename{FieldRename{"symbol", "s"}, FieldRename{"amount", "pa"},
                                       FieldRename{"entry_price", "ep"}, FieldRename{"unrealized_pnl", "up"}};
    static constexpr std::array defaulted{Keys{"ep"}, Keys{"up"}};
};
FuturesPositionRules codec_rules(const FuturesPosition*);

struct FuturesAccount {
    std::optional<std::vector<FuturesBalance>> balances;
    std::optional<std::vector<FuturesPosition>> positions;
};
BOOST_DESCRIBE_STRUCT(FuturesAccount, (), (balances, positions))
struct FuturesAccountRules {
    static constexpr std::array rename{FieldRename{"balances", "B"}, FieldRename{"positions", "P"}};
};
FuturesAccountRules codec_rules(const FuturesAccount*);

struct AccountUpdate {
    std::int64_t time_ms = 0;
    FuturesAccount account;
};
BOOST_DESCRIBE_STRUCT(AccountUpdate, (), (time_ms, account))
struct AccountUpdateRules {
    static constexpr std::string_view name = "ACCOUNT_UPDATE";
    static constexpr std::array rename{FieldRename{"time_ms", "T"}, FieldRename{"account", "a"}};
    static constexpr std::array defaulted{Keys{"T"}};
};
AccountUpdateRules codec_rules(const AccountUpdate*);

// Futures "ALGO_UPDATE": a conditional order held by the venue.
struct AlgoOrder {
    std::int64_t algo_id = 0;
    std::optional<std::string> client_algo_id;
    std::string symbol;
    std::string side;
    std::string order_type;
    std::string status;
    Decimal quantity;
    Decimal price;
    Decimal trigger_price;
    bool reduce_only = false;
};
BOOST_DESCRIBE_STRUCT(AlgoOrder, (),
                      (algo_id, client_algo_id, symbol, side, order_type, status, quantity, price, trigger_price,
                       reduce_only))
struct AlgoOrderRules {
    static constexpr std::array rename{
        FieldRename{"algo_id", "aid"}, FieldRename{"client_algo_id", "caid"}, FieldRename{"symbol", "s"},
        FieldRename{"side", "S"},      FieldRename{"order_type", "o"},        FieldRename{"status", "X"},
        FieldRename{"quantity", "q"},  FieldRename{"price", "p"},             FieldRename{"trigger_price", "tp"},
        FieldRename{"reduce_only", "R"},
    };
    static constexpr std::array defaulted{Keys{"o"}, Keys{"q"}, Keys{"p"}, Keys{"tp"}, Keys{"R"}};
};
AlgoOrderRules codec_rules(const AlgoOrder*);

struct AlgoUpdate {
    std::int64_t time_ms = 0;
    AlgoOrder order;
};
BOOST_DESCRIBE_STRUCT(AlgoUpdate, (), (time_ms, order))
struct AlgoUpdateRules {
    static constexpr std::string_view name = "ALGO_UPDATE";
    static constexpr std::array rename{FieldRename{"time_ms", "T"}, FieldRename{"order", "o"}};
    static constexpr std::array defaulted{Keys{"T"}};
};
AlgoUpdateRules codec_rules(const AlgoUpdate*);

// Spot "listStatus": an order list (OCO) and its legs.
struct ListLeg {
    std::string symbol;
    std::int64_t order_id = 0;
    std::string client_order_id;
};
BOOST_DESCRIBE_STRUCT(ListLeg, (), (symbol, order_id, client_order_id))
struct ListLegRules {
    static constexpr std::array rename{FieldRename{"symbol", "s"}, FieldRename{"order_id", "i"},
                                       FieldRename{"client_order_id", "c"}};
    static constexpr std::array defaulted{Keys{"s"}};
};
ListLegRules codec_rules(const ListLeg*);

struct ListStatus {
    std::int64_t order_list_id = 0;
    std::string contingency_type;
    std::string list_status_type;
    std::string list_order_status;
    std::string list_client_order_id;
    std::int64_t time_ms = 0;
    std::vector<ListLeg> legs;
};
BOOST_DESCRIBE_STRUCT(ListStatus, (),
                      (order_list_id, contingency_type, list_status_type, list_order_status, list_client_order_id,
                       time_ms, legs))
struct ListStatusRules {
    static constexpr std::string_view name = "listStatus";
    static constexpr std::array rename{
        FieldRename{"order_list_id", "g"},     FieldRename{"contingency_type", "c"},
        FieldRename{"list_status_type", "l"},  FieldRename{"list_order_status", "L"},
        FieldRename{"list_client_order_id", "C"}, FieldRename{"time_ms", "T"},
        FieldRename{"legs", "O"},
    };
    static constexpr std::array defaulted{Keys{"c"}, Keys{"l"}, Keys{"L"}, Keys{"C"}, Keys{"T"}};
};
ListStatusRules codec_rules(const ListStatus*);

// The venue ended the stream.
struct ListenKeyExpired {};
BOOST_DESCRIBE_STRUCT(ListenKeyExpired, (), ())
struct ListenKeyExpiredRules {
    static constexpr std::string_view name = "listenKeyExpired";
};
ListenKeyExpiredRules codec_rules(const ListenKeyExpired*);

// Any other kind, by its name.
struct UnknownEvent {
    std::string kind;
};
BOOST_DESCRIBE_STRUCT(UnknownEvent, (), (kind))
struct UnknownEventRules {
    static constexpr std::array rename{FieldRename{"kind", "e"}};
};
UnknownEventRules codec_rules(const UnknownEvent*);

// Each market reads only its own kinds; another market's is unknown.
struct SpotEvent : std::variant<ExecutionReport, OutboundAccountPosition, ListStatus, ListenKeyExpired, UnknownEvent> {
    using variant::variant;
};
struct SpotEventRules {
    static constexpr std::string_view tag = "e";
    static constexpr std::string_view other = "UnknownEvent";
};
SpotEventRules codec_rules(const SpotEvent*);

struct FuturesEvent
    : std::variant<AccountUpdate, OrderTradeUpdate, AlgoUpdate, ListenKeyExpired, UnknownEvent> {
    using variant::variant;
};
struct FuturesEventRules {
    static constexpr std::string_view tag = "e";
    static constexpr std::string_view other = "UnknownEvent";
};
FuturesEventRules codec_rules(const FuturesEvent*);

// A spot user-data frame that is no reply: the event inside its wrapper,
// {"subscriptionId": …, "event": {…}}.
struct SpotEventFrame {
    std::optional<SpotEvent> event;
};
BOOST_DESCRIBE_STRUCT(SpotEventFrame, (), (event))

}  // namespace binance::wire
