// src/core/exchanges/common/tracker.cpp
#include "core/exchanges/common/tracker.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <iterator>
#include <unordered_set>
#include <utility>

#include "core/util/clock.h"

namespace quelt_core::exchanges::common::tracker {

namespace {

using order_book::LiveBookEntry;
using order_book::LiveOrderBook;
using order_book::PendingOrder;

void remove_pending_orders_of_kind(std::vector<PendingOrder>& pending, ConditionalKind kind) {
    std::erase_if(pending, [&](const PendingOrder& p) { return order_tag_kind(p.order.client_id) == kind; });
}

template <class Ids>
void drop_user_orders(LiveOrderBook& book, const Ids& ids) {
    std::erase_if(book.user_orders, [&](const types::AccountOrder& o) { return ids.contains(o.order_id); });
}

// A pending entry answers for its key only while it is a placement that the
// open orders have not shown yet and it has not expired.
bool answers_lookup(const PendingOrder& entry, types::UtcTime now) {
    using order_book::PendingState;
    const bool unseen = entry.confirmation == PendingState::Unconfirmed || entry.confirmation == PendingState::Confirmed;
    return unseen && !entry.cancel && order_book::pending_order_alive(entry, now);
}

std::optional<std::string> client_id_in_book(const LiveOrderBook& book, const std::string& id, types::UtcTime now) {
    const auto overlay = std::find_if(book.user_orders.begin(), book.user_orders.end(),
                                      [&](const types::AccountOrder& o) { return o.order_id == id; });
    // The overlay is the venue's word: an order listed there without a
    // client id answers none, whatever a pending entry may remember.
    if (overlay != book.user_orders.end()) return overlay->client_id;
    const auto pending =
        std::find_if(book.pending_orders.begin(), book.pending_orders.end(),
                     [&](const PendingOrder& p) { return p.order.order_id == id && answers_lookup(p, now); });
    if (pending != book.pending_orders.end()) return pending->order.client_id;
    return std::nullopt;
}

}  // namespace

bool is_untagged_order(const types::AccountOrder& order) noexcept { return !order_tag_kind(order.client_id); }

bool is_untagged_order(const order_book::PendingOrder& entry) noexcept { return is_untagged_order(entry.order); }

void remove_tracked_order_id(TrackedOrderIds& tracked, std::string_view order_id) {
    for (auto& ids : tracked.by_kind) {
        const auto it = std::find(ids.begin(), ids.end(), order_id);
        if (it == ids.end()) continue;
        if (std::next(it) != ids.end()) *it = std::move(ids.back());
        ids.pop_back();
        return;
    }
}

bool is_tracked_conditional(const LiveBookRegistry& registry, std::string_view symbol, std::string_view account_key,
                            std::string_view order_id) {
    bool found = false;
    order_book::visit_account_books(
        registry, account_key, symbol, order_book::BookReach::Any, [&](const LiveBookEntry&, LiveOrderBook& book) {
            found = found || tracked_order_ids_contain(book.tracked_order_ids, order_id);
        });
    return found;
}

ClientOrderIds resolve_client_order_ids(const LiveBookRegistry& registry, std::string_view account_key,
                                        std::string_view symbol, std::span<const std::string> order_ids,
                                        types::UtcTime now) {
    ClientOrderIds result;
    order_book::visit_account_books(
        registry, account_key, symbol, order_book::BookReach::Any, [&](const LiveBookEntry&, LiveOrderBook& book) {
            for (const auto& id : order_ids) {
                if (result.contains(id)) continue;
                result.emplace(id, client_id_in_book(book, id, now));
            }
        });
    for (const auto& id : order_ids) result.try_emplace(id, std::nullopt);
    return result;
}

ClientOrderIds resolve_client_order_ids(const LiveBookRegistry& registry, std::string_view account_key,
                                        std::string_view symbol, std::span<const std::string> order_ids) {
    return resolve_client_order_ids(registry, account_key, symbol, order_ids,
                                    order_book::utc_now(util::real_clock()));
}

void clear_tracked_orders_of_kind(LiveBookRegistry& registry, std::string_view symbol, std::string_view account_key,
                                  ConditionalKind kind) {
    order_book::visit_account_books(
        registry, account_key, symbol, order_book::BookReach::Any, [&](const LiveBookEntry&, LiveOrderBook& book) {
            const auto& listed = book.tracked_order_ids.of(kind);
            const std::unordered_set<std::string> taken(listed.begin(), listed.end());
            if (!taken.empty()) {
                for (const auto& id : taken) {
                    order_book::remove_pending_order(book.pending_orders, id);
                    book.placed_requests.erase(id);
                    book.trailing_stops.erase(id);
                }
                drop_user_orders(book, taken);
            }
            // Placements of this kind that the venue has not answered yet go
            // too, so they cannot resurface next to the new order.
            remove_pending_orders_of_kind(book.pending_orders, kind);
            for (const auto& id : taken) remove_tracked_order_id(book.tracked_order_ids, id);
            book.changed = true;
        });
}

std::vector<OrphanedOrderIds> take_orphaned_conditional_ids(LiveBookRegistry& registry, std::string_view account_key) {
    std::vector<OrphanedOrderIds> result;
    order_book::visit_account_books(
        registry, account_key, std::nullopt, order_book::BookReach::Any,
        [&](const LiveBookEntry& entry, LiveOrderBook& book) {
            auto taken = std::exchange(book.tracked_order_ids.orphaned_conditional_ids, {});
            if (!taken.empty()) result.push_back({entry.symbol, std::move(taken)});
        });
    return result;
}

std::vector<SymbolResizeRequests> take_resize_requests(LiveBookRegistry& registry, std::string_view account_key) {
    std::vector<SymbolResizeRequests> result;
    order_book::visit_account_books(
        registry, account_key, std::nullopt, order_book::BookReach::Any,
        [&](const LiveBookEntry& entry, LiveOrderBook& book) {
            auto taken = std::exchange(book.resize_requests, {});
            if (taken.empty()) return;
            std::unordered_set<std::string> ids;
            for (const auto& request : taken) ids.insert(request.order_id);
            if (!book.user_orders.empty()) drop_user_orders(book, ids);
            for (const auto& id : ids) {
                order_book::remove_pending_order(book.pending_orders, id);
                book.placed_requests.erase(id);
                remove_tracked_order_id(book.tracked_order_ids, id);
            }
            book.changed = true;
            std::vector<ResizeRequest> requests(std::make_move_iterator(taken.begin()),
                                                std::make_move_iterator(taken.end()));
            result.push_back({entry.symbol, std::move(requests)});
        });
    return result;
}

}  // namespace quelt_core::exchanges::common::tracker
