#include "exchanges/binance/user_data_event.h"

#include <boost/json/object.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

namespace binance {

namespace json = boost::json;
using quelt_core::util::Decimal;

namespace {

// Field access that names the field in its failure, so a malformed frame
// says what was wrong with it.
class Fields {
public:
    Fields() = default;
    explicit Fields(const json::object& object) : object_(&object) {}

    const json::value* find(std::string_view key) const {
        const auto* value = object_ ? object_->if_contains(key) : nullptr;
        return value && !value->is_null() ? value : nullptr;
    }

    std::expected<std::string, std::string> text(std::string_view key) const {
        const auto* value = find(key);
        if (!value) return std::unexpected(missing(key));
        if (!value->is_string()) return std::unexpected(invalid(key, "a string"));
        return std::string(value->get_string());
    }

    std::optional<std::string> optional_text(std::string_view key) const {
        const auto* value = find(key);
        if (!value || !value->is_string()) return std::nullopt;
        return std::string(value->get_string());
    }

    std::expected<std::int64_t, std::string> integer(std::string_view key) const {
        const auto* value = find(key);
        if (!value) return std::unexpected(missing(key));
        if (value->is_int64()) return value->get_int64();
        if (value->is_uint64() && value->get_uint64() <= static_cast<std::uint64_t>(INT64_MAX))
            return static_cast<std::int64_t>(value->get_uint64());
        return std::unexpected(invalid(key, "an integer"));
    }

    std::int64_t integer_or_zero(std::string_view key) const {
        auto value = integer(key);
        return value ? *value : 0;
    }

    // Venues write decimals as strings; a JSON number is taken by its text.
    std::expected<Decimal, std::string> decimal(std::string_view key) const {
        const auto* value = find(key);
        if (!value) return std::unexpected(missing(key));
        std::string text;
        if (value->is_string()) text = std::string(value->get_string());
        else if (value->is_number()) text = json::serialize(*value);
        else return std::unexpected(invalid(key, "a decimal"));
        auto parsed = Decimal::parse_plain_or_scientific(text);
        if (!parsed) return std::unexpected("field `" + std::string(key) + "`: " + parsed.error().to_string());
        return *parsed;
    }

    std::expected<Decimal, std::string> decimal_or_zero(std::string_view key) const {
        if (!find(key)) return Decimal{};
        return decimal(key);
    }

    std::expected<std::optional<Decimal>, std::string> optional_decimal(std::string_view key) const {
        if (!find(key)) return std::optional<Decimal>{};
        auto value = decimal(key);
        if (!value) return std::unexpected(std::move(value.error()));
        return std::optional<Decimal>(*value);
    }

    bool flag(std::string_view key) const {
        const auto* value = find(key);
        return value && value->is_bool() && value->get_bool();
    }

    std::expected<const json::array*, std::string> array(std::string_view key) const {
        const auto* value = find(key);
        if (!value) return std::unexpected(missing(key));
        if (!value->is_array()) return std::unexpected(invalid(key, "an array"));
        return &value->get_array();
    }

    std::expected<Fields, std::string> object(std::string_view key) const {
        const auto* value = find(key);
        if (!value) return std::unexpected(missing(key));
        if (!value->is_object()) return std::unexpected(invalid(key, "an object"));
        return Fields(value->get_object());
    }

private:
    static std::string missing(std::string_view key) { return "missing field `" + std::string(key) + "`"; }
    static std::string invalid(std::string_view key, std::string_view expected) {
        return "invalid type for `" + std::string(key) + "`: expected " + std::string(expected);
    }
    const json::object* object_ = nullptr;
};

// Assigns a field's value or returns its failure from the enclosing reader.
#define BINANCE_TRY(target, expr)                                       \
    do {                                                                \
        auto binance_try_value = (expr);                                \
        if (!binance_try_value)                                         \
            return std::unexpected(std::move(binance_try_value.error())); \
        target = std::move(*binance_try_value);                         \
    } while (false)

std::expected<Fields, std::string> as_fields(const json::value& value, std::string_view what) {
    if (!value.is_object()) return std::unexpected(std::string(what) + " is not an object");
    return Fields(value.get_object());
}

std::expected<BinanceOrderUpdate, std::string> read_order_update(const Fields& f, BinanceUserDataMarket market) {
    const bool futures = market == BinanceUserDataMarket::UsdmFutures;
    BinanceOrderUpdate order;
    BINANCE_TRY(order.symbol, f.text("s"));
    order.client_id = f.optional_text("c");
    BINANCE_TRY(order.side, f.text("S"));
    BINANCE_TRY(order.order_type, f.text("o"));
    BINANCE_TRY(order.quantity, f.decimal("q"));
    BINANCE_TRY(order.price, f.decimal_or_zero("p"));
    BINANCE_TRY(order.stop_price, f.decimal_or_zero(futures ? "sp" : "P"));
    const auto* status = f.find("X");
    if (!status) return std::unexpected(std::string("missing field `X`"));
    order.status = read_binance_order_status(*status);
    BINANCE_TRY(order.order_id, f.integer("i"));
    BINANCE_TRY(order.last_filled_qty, f.decimal_or_zero("l"));
    BINANCE_TRY(order.cumulative_qty, f.decimal_or_zero("z"));
    BINANCE_TRY(order.last_filled_price, f.decimal_or_zero("L"));
    if (futures) BINANCE_TRY(order.average_price, f.decimal_or_zero("ap"));
    BINANCE_TRY(order.commission, f.optional_decimal("n"));
    order.commission_asset = f.optional_text("N");
    if (futures) BINANCE_TRY(order.realized_profit, f.optional_decimal("rp"));
    order.reduce_only = f.flag("R");
    BINANCE_TRY(order.time_ms, f.integer("T"));
    return order;
}

std::expected<AccountUpdateEvent, std::string> read_spot_account(const Fields& f) {
    AccountUpdateEvent account;
    account.time_ms = f.integer_or_zero("E");
    const json::array* balances = nullptr;
    BINANCE_TRY(balances, f.array("B"));
    for (const auto& entry : *balances) {
        Fields b;
        BINANCE_TRY(b, as_fields(entry, "balance"));
        BinanceBalanceUpdate balance;
        BINANCE_TRY(balance.asset, b.text("a"));
        BINANCE_TRY(balance.free, b.decimal("f"));
        BINANCE_TRY(balance.locked, b.decimal("l"));
        account.balances.push_back(std::move(balance));
    }
    return account;
}

std::expected<AccountUpdateEvent, std::string> read_futures_account(const Fields& event) {
    AccountUpdateEvent account;
    account.time_ms = event.integer_or_zero("T");
    Fields f;
    BINANCE_TRY(f, event.object("a"));
    if (f.find("B")) {
        const json::array* balances = nullptr;
        BINANCE_TRY(balances, f.array("B"));
        for (const auto& entry : *balances) {
            Fields b;
            BINANCE_TRY(b, as_fields(entry, "balance"));
            BinanceBalanceUpdate balance;
            Decimal wallet;
            BINANCE_TRY(balance.asset, b.text("a"));
            BINANCE_TRY(wallet, b.decimal("wb"));
            BINANCE_TRY(balance.free, b.decimal("cw"));
            balance.locked = wallet - balance.free;
            account.balances.push_back(std::move(balance));
        }
    }
    if (f.find("P")) {
        const json::array* positions = nullptr;
        BINANCE_TRY(positions, f.array("P"));
        for (const auto& entry : *positions) {
            Fields p;
            BINANCE_TRY(p, as_fields(entry, "position"));
            BinancePositionUpdate position;
            BINANCE_TRY(position.symbol, p.text("s"));
            BINANCE_TRY(position.amount, p.decimal("pa"));
            BINANCE_TRY(position.entry_price, p.decimal_or_zero("ep"));
            BINANCE_TRY(position.unrealized_pnl, p.decimal_or_zero("up"));
            account.positions.push_back(std::move(position));
        }
    }
    return account;
}

std::expected<AlgoUpdateEvent, std::string> read_algo_update(const Fields& event) {
    AlgoUpdateEvent update;
    update.time_ms = event.integer_or_zero("T");
    Fields f;
    BINANCE_TRY(f, event.object("o"));
    auto& order = update.order;
    BINANCE_TRY(order.algo_id, f.integer("aid"));
    order.client_algo_id = f.optional_text("caid");
    BINANCE_TRY(order.symbol, f.text("s"));
    BINANCE_TRY(order.side, f.text("S"));
    order.order_type = f.optional_text("o").value_or("");
    BINANCE_TRY(order.status, f.text("X"));
    BINANCE_TRY(order.quantity, f.decimal_or_zero("q"));
    BINANCE_TRY(order.price, f.decimal_or_zero("p"));
    BINANCE_TRY(order.trigger_price, f.decimal_or_zero("tp"));
    order.reduce_only = f.flag("R");
    return update;
}

std::expected<OcoListStatus, std::string> read_list_status(const Fields& f) {
    OcoListStatus list;
    BINANCE_TRY(list.order_list_id, f.integer("g"));
    list.contingency_type = f.optional_text("c").value_or("");
    list.list_status_type = f.optional_text("l").value_or("");
    list.list_order_status = f.optional_text("L").value_or("");
    list.list_client_order_id = f.optional_text("C").value_or("");
    list.time_ms = f.integer_or_zero("T");
    const json::array* legs = nullptr;
    BINANCE_TRY(legs, f.array("O"));
    for (const auto& entry : *legs) {
        Fields l;
        BINANCE_TRY(l, as_fields(entry, "list leg"));
        OcoListStatusLeg leg;
        leg.symbol = l.optional_text("s").value_or("");
        BINANCE_TRY(leg.order_id, l.integer("i"));
        BINANCE_TRY(leg.client_order_id, l.text("c"));
        list.legs.push_back(std::move(leg));
    }
    return list;
}

template <class Event, class Body>
std::expected<BinanceUserDataEvent, std::string> wrap(std::expected<Body, std::string> body) {
    if (!body) return std::unexpected(std::move(body.error()));
    return BinanceUserDataEvent{Event{std::move(*body)}};
}

std::expected<BinanceUserDataEvent, std::string> read_fields(const Fields& f, BinanceUserDataMarket market) {
    namespace ev = user_data_event;
    auto kind = f.text("e");
    if (!kind) return std::unexpected(std::move(kind.error()));
    if (*kind == "listenKeyExpired") return BinanceUserDataEvent{ev::ListenKeyExpired{}};
    if (market == BinanceUserDataMarket::Spot) {
        if (*kind == "executionReport") return wrap<ev::ExecutionReport>(read_order_update(f, market));
        if (*kind == "outboundAccountPosition") return wrap<ev::OutboundAccountPosition>(read_spot_account(f));
        if (*kind == "listStatus") return wrap<ev::ListStatus>(read_list_status(f));
    } else {
        if (*kind == "ACCOUNT_UPDATE") return wrap<ev::AccountUpdate>(read_futures_account(f));
        if (*kind == "ORDER_TRADE_UPDATE") {
            auto order = f.object("o");
            if (!order) return std::unexpected(std::move(order.error()));
            auto update = read_order_update(*order, market);
            if (update && update->time_ms == 0) update->time_ms = f.integer_or_zero("T");
            return wrap<ev::OrderTradeUpdate>(std::move(update));
        }
        if (*kind == "ALGO_UPDATE") return wrap<ev::AlgoUpdate>(read_algo_update(f));
    }
    return BinanceUserDataEvent{ev::Unknown{std::move(*kind)}};
}

std::expected<json::value, std::string> parse_json(std::string_view text) {
    boost::system::error_code ec;
    auto value = json::parse(text, ec);
    if (ec) return std::unexpected(ec.message());
    return value;
}

}  // namespace

std::expected<BinanceUserDataEvent, std::string> read_binance_user_data_event(const json::value& event,
                                                                              BinanceUserDataMarket market) {
    auto fields = as_fields(event, "event");
    if (!fields) return std::unexpected(std::move(fields.error()));
    return read_fields(*fields, market);
}

std::expected<BinanceUserDataFrame, std::string> parse_binance_spot_user_data_frame(std::string_view text) {
    auto frame = parse_json(text);
    if (!frame) return std::unexpected(std::move(frame.error()));
    if (auto reply = read_binance_ws_api_response(*frame)) return BinanceUserDataFrame{std::move(*reply)};
    const auto* object = frame->if_object();
    const auto* event = object ? object->if_contains("event") : nullptr;
    if (!event || !event->is_object()) return std::unexpected(std::string(binance_spot_frame_mismatch));
    auto read = read_binance_user_data_event(*event, BinanceUserDataMarket::Spot);
    if (!read) return std::unexpected(std::move(read.error()));
    return BinanceUserDataFrame{std::move(*read)};
}

std::expected<BinanceUserDataFrame, std::string> parse_binance_futures_user_data_frame(std::string_view text) {
    auto frame = parse_json(text);
    if (!frame) return std::unexpected(std::move(frame.error()));
    const auto* object = frame->if_object();
    if (object && object->contains("e")) {
        auto read = read_binance_user_data_event(*frame, BinanceUserDataMarket::UsdmFutures);
        if (!read) return std::unexpected(std::move(read.error()));
        return BinanceUserDataFrame{std::move(*read)};
    }
    auto reply = read_binance_ws_api_response(*frame);
    if (!reply) return std::unexpected(std::move(reply.error()));
    return BinanceUserDataFrame{std::move(*reply)};
}

}  // namespace binance
