// src/core/exchanges/common/user_orders.cpp
#include "core/exchanges/common/user_orders.h"

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/exchanges/common/tracker.h"
#include "core/order_book/derived_state.h"
#include "core/order_book/order_tracking.h"
#include "core/order_book/pending_orders.h"

namespace quelt_core::exchanges::common {

namespace {

using order_book::ConditionalKind;
using order_book::LiveOrderBook;
using order_book::PendingOrder;
using order_book::PendingState;
using types::AccountOrder;
using types::OrderType;
using types::UnifiedPosition;
using types::UserDataState;
using types::UtcTime;

using IdSet = std::unordered_set<std::string>;

// The current time, read once and only when a step needs it.
class LazyNow {
public:
    explicit LazyNow(const util::Clock& clock) : clock_(clock) {}
    UtcTime operator()() {
        if (!now_) now_ = order_book::utc_now(clock_);
        return *now_;
    }

private:
    const util::Clock& clock_;
    std::optional<UtcTime> now_;
};

IdSet order_ids_of(const std::vector<AccountOrder>& orders) {
    IdSet ids;
    ids.reserve(orders.size());
    for (const auto& o : orders) ids.insert(o.order_id);
    return ids;
}

bool is_tagged(const std::optional<std::string>& client_id) { return order_book::order_tag_kind(client_id).has_value(); }

bool is_unseen(PendingState state) { return state == PendingState::Unconfirmed || state == PendingState::Confirmed; }

PendingState seen(PendingState state) {
    return state == PendingState::Confirmed || state == PendingState::SeenConfirmed ? PendingState::SeenConfirmed
                                                                                    : PendingState::SeenUnconfirmed;
}

// A placement still waiting to show among the open orders, not expired.
bool is_live_placement(const PendingOrder& entry, UtcTime now) {
    return is_unseen(entry.confirmation) && !entry.cancel && order_book::pending_order_alive(entry, now);
}

std::vector<AccountOrder> current_orders(const UserDataState& state, const std::string& symbol) {
    std::vector<AccountOrder> current;
    const auto by_symbol = state.open_orders.find(symbol);
    if (by_symbol == state.open_orders.end()) return current;
    current.reserve(by_symbol->second.size());
    for (const auto& [id, order] : by_symbol->second) current.push_back(order);
    return current;
}

// The venue has the order the terminal placed under this client id: the
// pending entry takes the venue's id, and an in-flight entry's lifetime
// restarts from now.
void confirm_tagged_entry(LiveOrderBook& book, const AccountOrder& order, LazyNow& now) {
    const auto entry = std::ranges::find_if(book.pending_orders, [&](const PendingOrder& p) {
        return p.order.client_id && *p.order.client_id == *order.client_id;
    });
    if (entry == book.pending_orders.end()) return;
    entry->order.order_id = order.order_id;
    entry->confirmation = order_book::confirmed(entry->confirmation);
    if (entry->in_flight) {
        entry->in_flight = false;
        entry->added_at = now();
    }
}

void mark_placements_seen(LiveOrderBook& book, const AccountOrder& order) {
    for (auto& p : book.pending_orders) {
        const auto& o = p.order;
        if (p.cancel || o.symbol != order.symbol || o.side != order.side) continue;
        if (o.price != order.price || o.qty != order.qty || o.trigger_price != order.trigger_price) continue;
        p.confirmation = seen(p.confirmation);
    }
}

void note_added_orders(LiveOrderBook& book, const std::vector<AccountOrder>& current, const IdSet& previous_ids,
                       LazyNow& now) {
    for (const auto& order : current) {
        if (previous_ids.contains(order.order_id)) continue;
        const auto kind = order_book::order_tag_kind(order.client_id);
        if (kind) confirm_tagged_entry(book, order, now);
        mark_placements_seen(book, order);
        if (kind && !order_book::tracked_order_ids_contain(book.tracked_order_ids, order.order_id)) {
            book.tracked_order_ids.of(*kind).push_back(order.order_id);
        }
    }
}

// Tagged orders that neither the venue lists nor the terminal tracks itself
// are gone: they leave the lists, and their pending entry with them.
void forget_vanished_tagged_orders(LiveOrderBook& book, const IdSet& current_ids) {
    std::vector<std::string> gone;
    for (const auto& ids : book.tracked_order_ids.by_kind) {
        for (const auto& id : ids) {
            if (!current_ids.contains(id) && !book.placed_requests.contains(id)) gone.push_back(id);
        }
    }
    for (const auto& id : gone) {
        tracker::remove_tracked_order_id(book.tracked_order_ids, id);
        order_book::remove_pending_order(book.pending_orders, id);
    }
}

// Venues that list conditional orders without their trigger would make
// them jump on the ladder; the previous overlay, else the placement,
// remembers it.
void fill_missing_triggers(const LiveOrderBook& book, std::vector<AccountOrder>& current, LazyNow& now) {
    for (auto& order : current) {
        if (order.trigger_price) continue;
        const auto previous = std::ranges::find_if(book.user_orders,
                                                   [&](const AccountOrder& o) { return o.order_id == order.order_id; });
        if (previous != book.user_orders.end() && previous->trigger_price) {
            order.trigger_price = previous->trigger_price;
            order.order_type = previous->order_type;
            continue;
        }
        const auto entry = std::ranges::find_if(book.pending_orders, [&](const PendingOrder& p) {
            if (!is_live_placement(p, now())) return false;
            return p.order.order_id == order.order_id ||
                   (p.order.client_id && order.client_id && *p.order.client_id == *order.client_id);
        });
        if (entry != book.pending_orders.end() && entry->order.trigger_price) {
            order.trigger_price = entry->order.trigger_price;
            order.order_type = entry->order.order_type;
        }
    }
}

void prune_settled_pending(LiveOrderBook& book, const IdSet& overlay_ids) {
    std::erase_if(book.pending_orders, [&](const PendingOrder& p) {
        return !is_tagged(p.order.client_id) && p.confirmation == PendingState::Confirmed &&
               !overlay_ids.contains(p.order.order_id);
    });
    if (book.pending_orders.empty() || overlay_ids.empty()) return;
    // A cancel still on its way must keep hiding the order it cancels.
    std::erase_if(book.pending_orders, [&](const PendingOrder& p) {
        return overlay_ids.contains(p.order.order_id) && !(p.cancel && p.in_flight);
    });
}

bool is_open(const std::optional<UnifiedPosition>& position) { return position && !position->amount.is_zero(); }

void remove_pending_orders_with_tag(std::vector<PendingOrder>& pending, std::string_view tag) {
    std::erase_if(pending, [&](const PendingOrder& p) {
        return p.order.client_id && std::string_view(*p.order.client_id).starts_with(tag);
    });
}

// The position closed: the exit orders protect nothing now and are handed
// to the adapter to cancel. Limit entries ("lb-", "ls-") are not exits and
// keep their pending placements.
void orphan_exit_orders(LiveOrderBook& book) {
    auto& tracked = book.tracked_order_ids;
    for (auto& ids : tracked.by_kind) {
        tracked.orphaned_conditional_ids.insert(tracked.orphaned_conditional_ids.end(), ids.begin(), ids.end());
        ids.clear();
    }
    book.placed_requests.clear();
    std::erase_if(book.user_orders, [](const AccountOrder& o) {
        return o.order_type == OrderType::StopMarket || o.order_type == OrderType::StopLimit ||
               o.order_type == OrderType::TrailingStop;
    });
    for (const auto kind : {ConditionalKind::StopLoss, ConditionalKind::TakeProfit, ConditionalKind::Trailing}) {
        remove_pending_orders_with_tag(book.pending_orders, order_book::conditional_tag(kind));
    }
}

void queue_exit_resizes(LiveOrderBook& book, const util::Decimal& size) {
    for (const auto kind : {ConditionalKind::StopLoss, ConditionalKind::TakeProfit, ConditionalKind::Trailing}) {
        for (const auto& id : book.tracked_order_ids.of(kind)) {
            const auto placed = book.placed_requests.find(id);
            if (placed == book.placed_requests.end()) continue;
            order_book::OrderRequest request = placed->second;
            request.qty = size;
            book.resize_requests.push_back({id, std::move(request)});
        }
    }
}

// Not flat to flat closes the position; a change of side closes it and
// opens another, so the old exits (on the wrong side now) are orphaned and
// never resized. Opening, or a new absolute size, resizes the tracked exits.
void follow_position(LiveOrderBook& book, const UserDataState& state) {
    std::optional<UnifiedPosition> next;
    if (const auto found = state.positions.find(book.symbol_info.symbol); found != state.positions.end()) {
        next = found->second;
    }
    const bool was_open = is_open(book.position);
    const bool now_open = is_open(next);
    const bool side_changed =
        was_open && now_open && book.position->amount.is_sign_negative() != next->amount.is_sign_negative();
    if (was_open && (!now_open || side_changed)) {
        orphan_exit_orders(book);
    } else if (now_open && (!was_open || book.position->amount.abs() != next->amount.abs()) &&
               !book.placed_requests.empty()) {
        queue_exit_resizes(book, next->amount.abs());
    }
    book.position = std::move(next);
}

void copy_base_balance(LiveOrderBook& book, const UserDataState& state) {
    const auto found = state.balances.find(book.symbol_info.pair.base);
    if (found == state.balances.end()) {
        book.base_balance_total = {};
        book.base_balance_free = {};
        return;
    }
    // A sum beyond the decimal range clamps to the range's end.
    book.base_balance_total = found->second.free + found->second.used;
    book.base_balance_free = found->second.free;
}

}  // namespace

PositionEvidence position_evidence(const UserDataState& state) noexcept {
    // A take hands unchanged parts over empty and unflagged: such a part
    // says nothing about the account's positions.
    if (!state.positions_changed) return PositionEvidence::Unknown;
    const bool nothing = state.trades.empty() && state.open_orders.empty() && state.positions.empty() &&
                         state.balances.empty();
    return nothing ? PositionEvidence::Unknown : PositionEvidence::Loaded;
}

void sync_order_book_user_orders(LiveOrderBook& book, const UserDataState& state, PositionEvidence evidence,
                                 const util::Clock& clock) {
    LazyNow now(clock);
    std::vector<AccountOrder> current = current_orders(state, book.symbol_info.symbol);

    const IdSet previous_ids = order_ids_of(book.user_orders);
    note_added_orders(book, current, previous_ids, now);

    const IdSet current_ids = order_ids_of(current);
    forget_vanished_tagged_orders(book, current_ids);
    if (!current.empty()) fill_missing_triggers(book, current, now);

    // Conditional orders the terminal tracks although the venue does not
    // list them (yet) stay on the ladder.
    auto next = book.user_orders.cbegin();
    while (const AccountOrder* kept = order_book::next_kept_conditional_order(next, book.user_orders.cend(),
                                                                            book.tracked_order_ids, current_ids)) {
        current.push_back(*kept);
    }

    book.user_orders = std::move(current);
    prune_settled_pending(book, order_ids_of(book.user_orders));

    if (evidence == PositionEvidence::Loaded) follow_position(book, state);
    copy_base_balance(book, state);
    order_book::refresh_order_book_derived_state(book, now());
}

void sync_order_book_user_orders(LiveOrderBook& book, const UserDataState& state, const util::Clock& clock) {
    sync_order_book_user_orders(book, state, position_evidence(state), clock);
}

void sync_account_books_user_orders(order_book::LiveBookRegistry& registry, const UserDataState& state,
                                    std::string_view account_key, PositionEvidence evidence,
                                    const util::Clock& clock) {
    registry.visit([&](const std::vector<order_book::LiveBookEntry>& entries) {
        for (const auto& entry : entries) {
            if (!entry.account_key || *entry.account_key != account_key || !entry.book) continue;
            auto guard = entry.book->lock();
            if (LiveOrderBook* book = guard.book()) sync_order_book_user_orders(*book, state, evidence, clock);
            order_book::publish_book_change(entry.changed);
        }
    });
}

void sync_account_books_user_orders(order_book::LiveBookRegistry& registry, const UserDataState& state,
                                    std::string_view account_key, const util::Clock& clock) {
    sync_account_books_user_orders(registry, state, account_key, position_evidence(state), clock);
}

void clear_account_books_user_orders(order_book::LiveBookRegistry& registry, std::string_view account_key,
                                     const util::Clock& clock) {
    sync_account_books_user_orders(registry, UserDataState{}, account_key, PositionEvidence::Unknown, clock);
}

}  // namespace quelt_core::exchanges::common
