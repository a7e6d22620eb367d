// src/core/exchanges/common/tracker.h
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/exchanges/types/account_order.h"
#include "core/exchanges/types/time_frame.h"
#include "core/order_book/live_book_registry.h"
#include "core/order_book/live_order_book.h"
#include "core/order_book/order_tracking.h"
#include "core/order_book/pending_orders.h"

namespace quelt_core::exchanges::common::tracker {

// The terminal marks the exit orders it places by a tag at the start of the
// client order id, and every account book keeps the venue ids of those
// orders per kind. These are the operations through which the venue
// adapters read and clear that state.
//
// The registry operations walk every entry of the registry (several panes
// may show one symbol of one account) under the registry lock, and lock one
// book at a time, releasing it before the next. An entry without an account
// key never matches. Each visited book that holds a book gets its entry's
// change flag raised and wakes the interface, even when the work only read.

using order_book::ConditionalKind;
using order_book::LiveBookRegistry;
using order_book::ResizeRequest;
using order_book::TrackedOrderIds;

// True when one of the five kind lists holds the id; the orphaned ids are
// not open tracked orders and are never consulted.
using order_book::tracked_order_ids_contain;

using order_book::conditional_tag;
using order_book::order_tag_kind;

// False for the terminal's tagged exit orders, true for every other order.
[[nodiscard]] bool is_untagged_order(const types::AccountOrder& order) noexcept;
[[nodiscard]] bool is_untagged_order(const order_book::PendingOrder& entry) noexcept;

// Removes the id from the first of the five kind lists that holds it; that
// list's last id takes the freed place. The orphaned ids are never searched.
void remove_tracked_order_id(TrackedOrderIds& tracked, std::string_view order_id);

// Whether any book of the symbol and account lists the id under a kind;
// cancel paths use it to reach the venue's conditional-order endpoint.
[[nodiscard]] bool is_tracked_conditional(const LiveBookRegistry& registry, std::string_view symbol,
                                          std::string_view account_key, std::string_view order_id);

using ClientOrderIds = std::unordered_map<std::string, std::optional<std::string>>;

// The client id of each requested order, one entry per distinct id. The
// first matching book fixes the answer: an order of its overlay answers with
// its own client id (none when it has none), else a live pending placement
// keyed by the id answers, else none. `now` ages the pending entries.
[[nodiscard]] ClientOrderIds resolve_client_order_ids(const LiveBookRegistry& registry,
                                                      std::string_view account_key, std::string_view symbol,
                                                      std::span<const std::string> order_ids,
                                                      types::UtcTime now);
[[nodiscard]] ClientOrderIds resolve_client_order_ids(const LiveBookRegistry& registry,
                                                      std::string_view account_key, std::string_view symbol,
                                                      std::span<const std::string> order_ids);

// Forgets the tracked orders of one kind before another of that kind is
// placed: their pending entries, tracked requests, trailing trackers and
// overlay orders, and every pending placement tagged with the kind.
void clear_tracked_orders_of_kind(LiveBookRegistry& registry, std::string_view symbol, std::string_view account_key,
                                  ConditionalKind kind);

// The orphaned exit ids of one book, for the adapter to cancel.
struct OrphanedOrderIds {
    std::string symbol;
    std::vector<std::string> order_ids;

    friend bool operator==(const OrphanedOrderIds&, const OrphanedOrderIds&) = default;
};

// Empties the orphaned ids of every book of the account; one element per
// book that had any, in walk order.
[[nodiscard]] std::vector<OrphanedOrderIds> take_orphaned_conditional_ids(LiveBookRegistry& registry,
                                                                         std::string_view account_key);

// The queued resize requests of one book, in queue order.
struct SymbolResizeRequests {
    std::string symbol;
    std::vector<ResizeRequest> requests;
};

// Empties the resize requests of every book of the account, first dropping
// the old orders from that book's overlay, pending list, tracked requests
// and kind lists (their trailing trackers stay); one element per book that
// had any, in walk order.
[[nodiscard]] std::vector<SymbolResizeRequests> take_resize_requests(LiveBookRegistry& registry,
                                                                     std::string_view account_key);

}  // namespace quelt_core::exchanges::common::tracker
