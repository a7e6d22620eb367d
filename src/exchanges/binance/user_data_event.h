#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/util/decimal.h"
#include "exchanges/binance/ws_api.h"

namespace binance {

// Which user-data stream a frame came from: the two name their events
// differently.
enum class BinanceUserDataMarket : std::uint8_t { Spot, UsdmFutures };

// An order update: spot "executionReport", or the "o" of a futures
// "ORDER_TRADE_UPDATE"; both carry the same facts under the same letters.
struct BinanceOrderUpdate {
    std::string symbol;                    // s
    std::optional<std::string> client_id;  // c
    std::string side;                      // S
    std::string order_type;                // o
    quelt_core::util::Decimal quantity;    // q
    quelt_core::util::Decimal price;       // p
    quelt_core::util::Decimal stop_price;  // P (spot), sp (futures)
    BinanceOrderStatus status = BinanceOrderStatus::Other;  // X
    std::int64_t order_id = 0;                      // i
    quelt_core::util::Decimal last_filled_qty;      // l
    quelt_core::util::Decimal cumulative_qty;       // z
    quelt_core::util::Decimal last_filled_price;    // L
    quelt_core::util::Decimal average_price;        // ap (futures only)
    std::optional<quelt_core::util::Decimal> commission;  // n
    std::optional<std::string> commission_asset;          // N
    std::optional<quelt_core::util::Decimal> realized_profit;  // rp (futures only)
    bool reduce_only = false;                                   // R (futures only)
    std::int64_t time_ms = 0;                                   // T
};

struct BinanceBalanceUpdate {
    std::string asset;
    quelt_core::util::Decimal free;
    quelt_core::util::Decimal locked;
};

struct BinancePositionUpdate {
    std::string symbol;                        // s
    quelt_core::util::Decimal amount;          // pa, signed
    quelt_core::util::Decimal entry_price;     // ep
    quelt_core::util::Decimal unrealized_pnl;  // up
};

// Spot "outboundAccountPosition" (B: a, f, l) or futures "ACCOUNT_UPDATE"
// (a.B: a, wb, cw; a.P); a futures balance is free by its cross-wallet part.
struct AccountUpdateEvent {
    std::vector<BinanceBalanceUpdate> balances;
    std::vector<BinancePositionUpdate> positions;
    std::int64_t time_ms = 0;
};

struct AlgoOrderUpdate {
    std::int64_t algo_id = 0;                   // aid
    std::optional<std::string> client_algo_id;  // caid
    std::string symbol;                         // s
    std::string side;                           // S
    std::string order_type;                     // o
    std::string status;                         // X
    quelt_core::util::Decimal quantity;         // q
    quelt_core::util::Decimal price;            // p
    quelt_core::util::Decimal trigger_price;    // tp
    bool reduce_only = false;                   // R
};

struct AlgoUpdateEvent {
    AlgoOrderUpdate order;
    std::int64_t time_ms = 0;
};

struct OcoListStatusLeg {
    std::string symbol;
    std::int64_t order_id = 0;
    std::string client_order_id;
};

struct OcoListStatus {
    std::int64_t order_list_id = 0;     // g
    std::string contingency_type;       // c
    std::string list_status_type;       // l
    std::string list_order_status;      // L
    std::string list_client_order_id;   // C
    std::int64_t time_ms = 0;           // T
    std::vector<OcoListStatusLeg> legs;  // O
};

namespace user_data_event {
struct ExecutionReport { BinanceOrderUpdate order; };
struct OutboundAccountPosition { AccountUpdateEvent account; };
struct ListStatus { OcoListStatus list; };
struct AccountUpdate { AccountUpdateEvent account; };
struct OrderTradeUpdate { BinanceOrderUpdate order; };
struct AlgoUpdate { AlgoUpdateEvent update; };
// The venue ended the stream: its listen key is gone, so nothing more will
// arrive on it.
struct ListenKeyExpired {};
struct Unknown { std::string kind; };
}  // namespace user_data_event

// A user-data event, tagged by its field "e".
using BinanceUserDataEvent =
    std::variant<user_data_event::ExecutionReport, user_data_event::OutboundAccountPosition,
                 user_data_event::ListStatus, user_data_event::AccountUpdate, user_data_event::OrderTradeUpdate,
                 user_data_event::AlgoUpdate, user_data_event::ListenKeyExpired, user_data_event::Unknown>;

// Reads one event object from its JSON; a kind the market does not bring is
// Unknown, a known kind with a malformed body the codec's error naming the
// field.
[[nodiscard]] std::expected<BinanceUserDataEvent, std::string> read_binance_user_data_event(
    std::string_view json, BinanceUserDataMarket market);

// One frame of a user-data connection. On the spot websocket API: a reply,
// or the wrapper {"event": {…}} around an event.
using BinanceUserDataFrame = std::variant<BinanceWsApiResponse, BinanceUserDataEvent>;

inline constexpr std::string_view binance_spot_frame_mismatch =
    "data did not match any variant of untagged enum WsMessage";

[[nodiscard]] std::expected<BinanceUserDataFrame, std::string> parse_binance_spot_user_data_frame(
    std::string_view text);

// One frame of the futures stream: an event object, or a reply.
[[nodiscard]] std::expected<BinanceUserDataFrame, std::string> parse_binance_futures_user_data_frame(
    std::string_view text);

}  // namespace binance
