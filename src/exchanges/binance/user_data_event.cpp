#include "exchanges/binance/user_data_event.h"

#include "core/codec/json_reader.h"
#include "exchanges/binance/user_data_wire.h"

namespace binance {

namespace codec = quelt_core::codec;
namespace ev = user_data_event;

namespace {

template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};

// The wire records' failures read as the codec words them, without the
// position: a frame is one line, and the field's key says where.
template <class T>
std::expected<T, std::string> read_wire(const codec::JsonDocument& doc, std::size_t node = 0) {
    auto read = codec::read_json<T>(doc, node);
    if (!read) return std::unexpected(read.error().message_text());
    return std::move(*read);
}

template <class Order>
BinanceOrderUpdate order_update(Order&& o) {
    BinanceOrderUpdate order{
        .symbol = std::move(o.symbol),
        .client_id = std::move(o.client_id),
        .side = std::move(o.side),
        .order_type = std::move(o.order_type),
        .quantity = o.quantity,
        .price = o.price,
        .stop_price = o.stop_price,
        .status = o.status,
        .order_id = o.order_id,
        .last_filled_qty = o.last_filled_qty,
        .cumulative_qty = o.cumulative_qty,
        .last_filled_price = o.last_filled_price,
        .commission = o.commission,
        .commission_asset = std::move(o.commission_asset),
        .reduce_only = o.reduce_only,
        .time_ms = o.time_ms,
    };
    if constexpr (requires { o.realized_profit; }) {
        order.average_price = o.average_price;
        order.realized_profit = o.realized_profit;
    }
    return order;
}

BinanceUserDataEvent spot_event(wire::SpotEvent&& event) {
    return std::visit(
        Overloaded{
            [](wire::ExecutionReport& e) -> BinanceUserDataEvent { return ev::ExecutionReport{order_update(e)}; },
            [](wire::OutboundAccountPosition& e) -> BinanceUserDataEvent {
                AccountUpdateEvent account{.time_ms = e.time_ms};
                for (auto& b : e.balances) account.balances.push_back({std::move(b.asset), b.free, b.locked});
                return ev::OutboundAccountPosition{std::move(account)};
            },
            [](wire::ListStatus& e) -> BinanceUserDataEvent {
                OcoListStatus list{.order_list_id = e.order_list_id,
                                   .contingency_type = std::move(e.contingency_type),
                                   .list_status_type = std::move(e.list_status_type),
                                   .list_order_status = std::move(e.list_order_status),
                                   .list_client_order_id = std::move(e.list_client_order_id),
                                   .time_ms = e.time_ms,
                                   .legs = {}};
                for (auto& l : e.legs)
                    list.legs.push_back({std::move(l.symbol), l.order_id, std::move(l.client_order_id)});
                return ev::ListStatus{std::move(list)};
            },
            [](wire::ListenKeyExpired&) -> BinanceUserDataEvent { return ev::ListenKeyExpired{}; },
            [](wire::UnknownEvent& e) -> BinanceUserDataEvent { return ev::Unknown{std::move(e.kind)}; },
        },
        static_cast<wire::SpotEvent::variant&>(event));
}

BinanceUserDataEvent futures_event(wire::FuturesEvent&& event) {
    return std::visit(
        Overloaded{
            [](wire::AccountUpdate& e) -> BinanceUserDataEvent {
                AccountUpdateEvent account{.time_ms = e.time_ms};
                // A futures balance is free by its cross-wallet part.
                for (auto& b : e.account.balances.value_or(std::vector<wire::FuturesBalance>{}))
                    account.balances.push_back({std::move(b.asset), b.cross_wallet, b.wallet - b.cross_wallet});
                for (auto& p : e.account.positions.value_or(std::vector<wire::FuturesPosition>{}))
                    account.positions.push_back({std::move(p.symbol), p.amount, p.entry_price, p.unrealized_pnl});
                return ev::AccountUpdate{std::move(account)};
            },
            [](wire::OrderTradeUpdate& e) -> BinanceUserDataEvent {
                auto order = order_update(e.order);
                if (order.time_ms == 0) order.time_ms = e.time_ms;
                return ev::OrderTradeUpdate{std::move(order)};
            },
            [](wire::AlgoUpdate& e) -> BinanceUserDataEvent {
                auto& o = e.order;
                return ev::AlgoUpdate{AlgoUpdateEvent{
                    .order = {.algo_id = o.algo_id,
                              .client_algo_id = std::move(o.client_algo_id),
                              .symbol = std::move(o.symbol),
                              .side = std::move(o.side),
                              .order_type = std::move(o.order_type),
                              .status = std::move(o.status),
                              .quantity = o.quantity,
                              .price = o.price,
                              .trigger_price = o.trigger_price,
                              .reduce_only = o.reduce_only},
                    .time_ms = e.time_ms}};
            },
            [](wire::ListenKeyExpired&) -> BinanceUserDataEvent { return ev::ListenKeyExpired{}; },
            [](wire::UnknownEvent& e) -> BinanceUserDataEvent { return ev::Unknown{std::move(e.kind)}; },
        },
        static_cast<wire::FuturesEvent::variant&>(event));
}

std::expected<BinanceUserDataEvent, std::string> read_event(const codec::JsonDocument& doc, std::size_t node,
                                                             BinanceUserDataMarket market) {
    if (market == BinanceUserDataMarket::Spot) {
        auto event = read_wire<wire::SpotEvent>(doc, node);
        if (!event) return std::unexpected(std::move(event.error()));
        return spot_event(std::move(*event));
    }
    auto event = read_wire<wire::FuturesEvent>(doc, node);
    if (!event) return std::unexpected(std::move(event.error()));
    return futures_event(std::move(*event));
}

}  // namespace

std::expected<BinanceUserDataEvent, std::string> read_binance_user_data_event(std::string_view json,
                                                                              BinanceUserDataMarket market) {
    auto doc = codec::JsonDocument::parse(json);
    if (!doc) return std::unexpected(doc.error().to_string());
    return read_event(*doc, 0, market);
}

std::expected<BinanceUserDataFrame, std::string> parse_binance_spot_user_data_frame(std::string_view text) {
    auto doc = codec::JsonDocument::parse(text);
    if (!doc) return std::unexpected(doc.error().to_string());
    if (auto reply = read_binance_ws_api_response(*doc)) return BinanceUserDataFrame{std::move(*reply)};
    // No reply: the event wrapper, whose event's own failure is the one to
    // report; a frame without one is neither form.
    auto frame = read_wire<wire::SpotEventFrame>(*doc);
    if (!frame) return std::unexpected(std::move(frame.error()));
    if (!frame->event) return std::unexpected(std::string(binance_spot_frame_mismatch));
    return BinanceUserDataFrame{spot_event(std::move(*frame->event))};
}

std::expected<BinanceUserDataFrame, std::string> parse_binance_futures_user_data_frame(std::string_view text) {
    auto doc = codec::JsonDocument::parse(text);
    if (!doc) return std::unexpected(doc.error().to_string());
    // An event names its kind in "e"; anything else must be a reply.
    if (doc->member(0, "e")) {
        auto read = read_event(*doc, 0, BinanceUserDataMarket::UsdmFutures);
        if (!read) return std::unexpected(std::move(read.error()));
        return BinanceUserDataFrame{std::move(*read)};
    }
    auto reply = read_binance_ws_api_response(*doc);
    if (!reply) return std::unexpected(std::move(reply.error()));
    return BinanceUserDataFrame{std::move(*reply)};
}

}  // namespace binance
