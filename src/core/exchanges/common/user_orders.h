// src/core/exchanges/common/user_orders.h
#pragma once

#include <cstdint>
#include <string_view>

#include "core/exchanges/types/user_data_state.h"
#include "core/order_book/live_book_registry.h"
#include "core/order_book/live_order_book.h"
#include "core/util/clock.h"

namespace quelt_core::exchanges::common {

// Whether a user-data state can say that the account holds no position on
// a symbol. Cutting the terminal's exit orders loose is what the venue
// adapters answer a closed position with, and they cancel those orders at
// the venue; a state that merely knows nothing (the empty one a stream
// publishes before its first snapshot, or the clearing of an account's
// books on a disconnect) must never pass for a closed position.
enum class PositionEvidence : std::uint8_t {
    // Loaded from the venue: a symbol without a position, or with size
    // zero, is flat.
    Loaded,
    // Nothing loaded: the book keeps the position it last learned.
    Unknown,
};

// `Loaded` unless the state holds nothing at all (no trade, open order,
// position or balance: what a stream starts from) or its positions part is
// not flagged changed (a take's copy, which leaves unchanged parts empty).
[[nodiscard]] PositionEvidence position_evidence(const types::UserDataState& state) noexcept;

// Brings the book's overlay of the account's own orders and its order
// bookkeeping in step with the account's state: the open orders of the
// book's symbol, pending entries confirmed, marked seen and pruned, the
// tagged id lists kept, exit orders orphaned when the position closes (a
// change of side counts as a close) or queued for resizing when it opens or
// changes size, and the position and base-asset balance copied. Ends with
// the derived-state refresh. The caller has exclusive use of the book; the
// state is only read. No lock, no log, no I/O.
void sync_order_book_user_orders(order_book::LiveOrderBook& book, const types::UserDataState& state,
                                 PositionEvidence evidence, const util::Clock& clock = util::real_clock());
// The same with the evidence read from the state itself.
void sync_order_book_user_orders(order_book::LiveOrderBook& book, const types::UserDataState& state,
                                 const util::Clock& clock = util::real_clock());

// Runs the sync on every book of the account, whatever its symbol: registry
// lock for the walk, one slot at a time, each entry flagged and the
// interface woken. Entries without an account key are skipped.
void sync_account_books_user_orders(order_book::LiveBookRegistry& registry, const types::UserDataState& state,
                                    std::string_view account_key, PositionEvidence evidence,
                                    const util::Clock& clock = util::real_clock());
void sync_account_books_user_orders(order_book::LiveBookRegistry& registry, const types::UserDataState& state,
                                    std::string_view account_key, const util::Clock& clock = util::real_clock());

// Empties the overlay of every book of the account (a disconnect): the
// sync with an empty state. The books keep the position they last learned,
// so the account's exit orders stay tracked until a loaded state shows the
// position flat.
void clear_account_books_user_orders(order_book::LiveBookRegistry& registry, std::string_view account_key,
                                     const util::Clock& clock = util::real_clock());

}  // namespace quelt_core::exchanges::common
