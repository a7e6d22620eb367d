// src/core/exchanges/types/user_data_state.h
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/exchanges/types/account_order.h"
#include "core/exchanges/types/ws/stream_handles.h"
#include "core/util/data_changed.h"

namespace quelt_core::exchanges::types {

using OpenOrdersBySymbol = std::unordered_map<std::string, std::unordered_map<std::string, AccountOrder>>;
using PositionsBySymbol = std::unordered_map<std::string, UnifiedPosition>;
using BalancesByAsset = std::unordered_map<std::string, Balance>;

// The fingerprints of trades, open orders, positions and balances, in this
// order.
using UserDataFingerprints = std::array<std::uint64_t, 4>;

// One account's trades, open orders, positions and balances as its
// user-data stream knows them. The stream writes it into the account's slot;
// the interface takes from it only the parts that changed since its last
// take, so a busy account does not cost a full copy per tick.
//
// A value-initialised state is a freshly built one: no fingerprints (the
// next take reports every part), every part empty, every changed flag up.
struct UserDataState {
    // Recorded by the last take; absent in a fresh state and after a forced
    // refresh.
    std::optional<UserDataFingerprints> fingerprints;
    std::vector<AccountTrade> trades;  // in the order the stream appended them
    OpenOrdersBySymbol open_orders;    // symbol -> order id -> order; no empty inner map
    PositionsBySymbol positions;       // keyed by the position's own symbol
    BalancesByAsset balances;          // keyed by the balance's own asset
    bool trades_changed = true;
    bool orders_changed = true;
    bool positions_changed = true;
    bool balances_changed = true;
    // Carried unchanged through takes and snapshots; a venue's REST refresh
    // sets it when it stores positions it loaded itself.
    bool extra_flag = false;

    friend bool operator==(const UserDataState&, const UserDataState&) = default;
};

using UserDataSlot = ws::StreamSlot<UserDataState>;
// `state_changed` is the account's accounts-changed flag.
using UserDataHandles = ws::StreamHandles<UserDataState>;

// The one-line summary logs print: "Orders: [BTCUSDT] | Balance: [USDT] |
// Last trades: [12]", or "No data". Keys only; no ids or amounts.
[[nodiscard]] std::string to_string(const UserDataState& state);

// The four fingerprints. Map entries are digested one by one and summed, so
// the maps' iteration order does not matter; decimals enter normalised.
[[nodiscard]] UserDataFingerprints hash_user_data_state_parts(const UserDataState& state);

// The take of a held state (its slot locked): records the current
// fingerprints in `held` and answers a copy holding only the parts whose
// fingerprint moved, each flagged; the other parts travel empty.
[[nodiscard]] UserDataState take_user_data_state_if_changed(UserDataState& held);

// Fresh handles of a new account: accounts-changed raised, so the first
// look at the account list reports it; attempts 0; data clear; slot Empty.
[[nodiscard]] UserDataHandles new_user_data_handles();

// Installs a complete state as Live, whatever fingerprints it carries, then
// raises data-changed and accounts-changed, each with a wake.
void publish_user_data_state(const UserDataHandles& handles, UserDataState state);

// The in-place change of a single event: `f(UserDataState&)` runs under the
// slot's lock only when the slot is Live; then data-changed is raised with a
// wake. False, and nothing raised, when the slot is not Live: the event is
// dropped, and the stream's next publish brings the state back.
template <class F>
bool update_user_data_state(const UserDataHandles& handles, F&& f) {
    const bool changed = handles.slot->with_state([&](ws::SlotState<UserDataState>& s) {
        if (!s.is_live()) return false;
        std::forward<F>(f)(*s.value());
        return true;
    });
    if (!changed) return false;
    handles.data_changed->store(true);
    util::wake_ui_once();
    return true;
}

// The interface's take of one account, once the caller has found its
// handles (under the account list's lock): absent when nothing was raised,
// when a stream holds the slot right now (data-changed stays raised, so the
// next tick delivers), or when the slot is not Live. Never waits.
[[nodiscard]] std::optional<UserDataState> take_user_data_update(const UserDataHandles& handles);

// A full copy of a Live state, fingerprints and flags as stored; absent
// otherwise. Waits for the lock.
[[nodiscard]] std::optional<UserDataState> snapshot_user_data_state(const UserDataSlot& slot);

// Forgets the recorded fingerprints of a Live state and raises data-changed
// with a wake, so the next take hands out every part.
void force_user_data_refresh(const UserDataHandles& handles);

// Removes one open order; the symbol's entry goes with its last order.
// Unknown symbols and ids change nothing.
void remove_open_order(UserDataState& state, std::string_view symbol, std::string_view order_id);

// Files an order event. A zero quantity removes the order. An update of a
// known order keeps what the event leaves out: an absent trigger price, a
// Limit type where the earlier one was not Limit, a false reduce-only where
// the earlier was true, and an absent or empty client id.
void apply_open_order_update(UserDataState& state, AccountOrder order);

// Stores a balance under its asset; a balance whose free plus used is zero
// removes the asset instead.
void apply_balance_update(UserDataState& state, Balance balance);

// Positions keyed by their symbol; a later one of a symbol replaces an
// earlier one.
[[nodiscard]] PositionsBySymbol index_positions_by_symbol(std::vector<UnifiedPosition> positions);

}  // namespace quelt_core::exchanges::types
