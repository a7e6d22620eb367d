#include "core/exchanges/types/user_data_state.h"

#include <string_view>
#include <type_traits>

#include "core/exchanges/types/user_data_fingerprint.h"
#include "core/util/fields.h"

namespace quelt_core::exchanges::types {

namespace {

// One field of an account record, by its type. A field of a type not
// handled here fails the build, so a new field is never hashed by accident
// in some other form nor skipped.
template <class Field>
void write_field(FingerprintHasher& h, const Field& value) {
    if constexpr (std::is_same_v<Field, std::string>)
        h.write_text(value);
    else if constexpr (std::is_same_v<Field, util::Decimal>)
        h.write_decimal(value);
    else if constexpr (std::is_same_v<Field, UtcTime>)
        h.write_time(value);
    else if constexpr (std::is_same_v<Field, bool>)
        h.write_bool(value);
    else if constexpr (std::is_enum_v<Field>)
        h.write_enum(value);
    else if constexpr (requires { typename Field::value_type; } &&
                       std::is_same_v<Field, std::optional<typename Field::value_type>>)
        h.write_optional(value, [&](const auto& inner) { write_field(h, inner); });
    else
        static_assert(sizeof(Field) == 0, "no fingerprint form for this field type");
}

// Every field of the record in declaration order. No field is left out: two
// records that differ anywhere differ in their fingerprint.
template <class Record>
void write_record(FingerprintHasher& h, const Record& record) {
    util::fields::for_each_field(record, [&](std::string_view, const auto& field) { write_field(h, field); });
}

std::uint64_t trades_fingerprint(const std::vector<AccountTrade>& trades) {
    FingerprintHasher h;
    h.write_len(trades.size());
    for (const auto& t : trades) write_record(h, t);
    return h.finish();
}

std::uint64_t orders_fingerprint(const OpenOrdersBySymbol& open_orders) {
    std::uint64_t sum = 0;
    for (const auto& [symbol, orders] : open_orders) {
        for (const auto& [order_id, o] : orders) {
            FingerprintHasher h;
            h.write_text(symbol);
            h.write_text(order_id);
            write_record(h, o);
            sum += h.finish();
        }
    }
    return sum;
}

template <class Map>
std::uint64_t keyed_records_fingerprint(const Map& records) {
    std::uint64_t sum = 0;
    for (const auto& [key, record] : records) {
        FingerprintHasher h;
        h.write_text(key);
        write_record(h, record);
        sum += h.finish();
    }
    return sum;
}

template <class Map>
void append_keys(std::string& out, std::string_view label, const Map& map) {
    if (!out.empty()) out += " | ";
    out += label;
    out += ": [";
    bool first = true;
    for (const auto& entry : map) {
        if (!first) out += ", ";
        first = false;
        out += entry.first;
    }
    out += ']';
}

}  // namespace

std::string to_string(const UserDataState& state) {
    std::string out;
    if (!state.open_orders.empty()) append_keys(out, "Orders", state.open_orders);
    if (!state.positions.empty()) append_keys(out, "Positions", state.positions);
    if (!state.balances.empty()) append_keys(out, "Balance", state.balances);
    if (!state.trades.empty()) {
        if (!out.empty()) out += " | ";
        out += "Last trades: [" + std::to_string(state.trades.size()) + "]";
    }
    if (out.empty()) out = "No data";
    return out;
}

UserDataFingerprints hash_user_data_state_parts(const UserDataState& state) {
    return {trades_fingerprint(state.trades), orders_fingerprint(state.open_orders),
            keyed_records_fingerprint(state.positions), keyed_records_fingerprint(state.balances)};
}

UserDataState take_user_data_state_if_changed(UserDataState& held) {
    const UserDataFingerprints now = hash_user_data_state_parts(held);
    std::array<bool, 4> changed{true, true, true, true};
    if (held.fingerprints)
        for (std::size_t i = 0; i < now.size(); ++i) changed[i] = now[i] != (*held.fingerprints)[i];
    held.fingerprints = now;

    UserDataState out;
    if (changed[0]) out.trades = held.trades;
    if (changed[1]) out.open_orders = held.open_orders;
    if (changed[2]) out.positions = held.positions;
    if (changed[3]) out.balances = held.balances;
    out.trades_changed = changed[0];
    out.orders_changed = changed[1];
    out.positions_changed = changed[2];
    out.balances_changed = changed[3];
    out.extra_flag = held.extra_flag;
    return out;
}

UserDataHandles new_user_data_handles() { return ws::new_stream_handles<UserDataState>(); }

void publish_user_data_state(const UserDataHandles& handles, UserDataState state) {
    ws::publish_stream_value(handles, std::move(state));
}

std::optional<UserDataState> take_user_data_update(const UserDataHandles& handles) {
    if (!handles.data_changed->load()) return std::nullopt;
    std::optional<UserDataState> result;
    // Clearing the flag only while holding the slot: a writer raises it after
    // releasing the slot, so a change made meanwhile is never lost.
    handles.slot->try_with_state([&](ws::SlotState<UserDataState>& s) {
        if (!handles.data_changed->exchange(false)) return;
        if (!s.is_live()) return;
        result = take_user_data_state_if_changed(*s.value());
    });
    return result;
}

std::optional<UserDataState> snapshot_user_data_state(const UserDataSlot& slot) {
    return slot.read([](const ws::SlotState<UserDataState>& s) -> std::optional<UserDataState> {
        if (!s.is_live()) return std::nullopt;
        return *s.value();
    });
}

void force_user_data_refresh(const UserDataHandles& handles) {
    handles.slot->with_state([](ws::SlotState<UserDataState>& s) {
        if (s.is_live()) s.value()->fingerprints.reset();
    });
    handles.data_changed->store(true);
    util::wake_ui_once();
}

void remove_open_order(UserDataState& state, std::string_view symbol, std::string_view order_id) {
    if (state.open_orders.empty()) return;
    const auto by_symbol = state.open_orders.find(std::string(symbol));
    if (by_symbol == state.open_orders.end()) return;
    by_symbol->second.erase(std::string(order_id));
    if (by_symbol->second.empty()) state.open_orders.erase(by_symbol);
}

void apply_open_order_update(UserDataState& state, AccountOrder order) {
    if (order.qty.is_zero()) {
        remove_open_order(state, order.symbol, order.order_id);
        return;
    }
    auto& orders = state.open_orders[order.symbol];
    if (const auto earlier = orders.find(order.order_id); earlier != orders.end()) {
        // Venues send partial updates (a fill event without the trigger or
        // the client id); the earlier record fills what the event omits.
        const AccountOrder& prev = earlier->second;
        if (!order.trigger_price) order.trigger_price = prev.trigger_price;
        if (order.order_type == OrderType::Limit && prev.order_type != OrderType::Limit)
            order.order_type = prev.order_type;
        if (!order.reduce_only && prev.reduce_only) order.reduce_only = true;
        if ((!order.client_id || order.client_id->empty()) && prev.client_id && !prev.client_id->empty())
            order.client_id = prev.client_id;
        earlier->second = std::move(order);
        return;
    }
    std::string id = order.order_id;
    orders.emplace(std::move(id), std::move(order));
}

void apply_balance_update(UserDataState& state, Balance balance) {
    // A sum too large to hold is certainly not zero.
    const auto total = balance.free.checked_add(balance.used);
    if (total && total->is_zero()) {
        state.balances.erase(balance.asset);
        return;
    }
    std::string asset = balance.asset;
    state.balances.insert_or_assign(std::move(asset), std::move(balance));
}

PositionsBySymbol index_positions_by_symbol(std::vector<UnifiedPosition> positions) {
    PositionsBySymbol out;
    for (auto& p : positions) {
        std::string symbol = p.symbol;
        out.insert_or_assign(std::move(symbol), std::move(p));
    }
    return out;
}

}  // namespace quelt_core::exchanges::types
