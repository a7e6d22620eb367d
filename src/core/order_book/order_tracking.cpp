// src/core/order_book/order_tracking.cpp
#include "core/order_book/order_tracking.h"

#include <algorithm>
#include <array>
#include <utility>

#include "core/order_book/live_book_registry.h"
#include "core/order_book/live_order_book.h"
#include "core/order_book/pending_orders.h"

namespace quelt_core::order_book {
namespace {

using exchanges::types::Side;

constexpr std::array<std::string_view, conditional_kind_count> tags = {"sl-", "tp-", "tr-", "lb-", "ls-"};

std::optional<ConditionalKind> tag_kind(std::string_view client_id) noexcept {
    for (std::size_t i = 0; i < tags.size(); ++i) {
        if (client_id.starts_with(tags[i])) return static_cast<ConditionalKind>(i);
    }
    return std::nullopt;
}

template <class Step>
void for_each_symbol_book(LiveBookRegistry& registry, std::string_view symbol, std::string_view api_key,
                          Step&& step) {
    visit_account_books(registry, api_key, symbol, BookReach::Live,
                        [&](const LiveBookEntry&, LiveOrderBook& book) { step(book); });
}

// Mid price of the book, or zero while either side is empty: half a
// one-sided price is no price the market ever traded at.
util::Decimal mid_price(const LiveOrderBook& book) {
    if (book.best_bid <= util::Decimal{} || book.best_ask <= util::Decimal{}) return {};
    return (book.best_bid + book.best_ask).checked_div(util::Decimal{2}).value_or(util::Decimal{});
}

bool has_live_new_order(const LiveOrderBook& book, exchanges::types::UtcTime now) {
    return std::ranges::any_of(book.pending_orders,
                               [&](const PendingOrder& p) { return !p.cancel && pending_order_alive(p, now); });
}

}  // namespace

std::optional<ConditionalKind> order_tag_kind(const std::optional<std::string>& client_id) noexcept {
    if (!client_id) return std::nullopt;
    return tag_kind(*client_id);
}

std::optional<ConditionalKind> order_tag_kind(const exchanges::types::AccountOrder& order) noexcept {
    return order_tag_kind(order.client_id);
}

std::optional<ConditionalKind> order_tag_kind(const exchanges::types::PlaceOrder& request) noexcept {
    return tag_kind(request.client_id);
}

std::string_view conditional_tag(ConditionalKind kind) noexcept { return tags[static_cast<std::size_t>(kind)]; }

bool tracked_order_ids_contain(const TrackedOrderIds& tracked, std::string_view order_id) {
    return std::any_of(tracked.by_kind.begin(), tracked.by_kind.end(), [&](const auto& ids) {
        return std::find(ids.begin(), ids.end(), order_id) != ids.end();
    });
}

// --- book operations ---------------------------------------------------------

void untrack_order_id(TrackedOrderIds& tracked, std::string_view order_id) {
    for (auto& ids : tracked.by_kind) {
        const auto it = std::find(ids.begin(), ids.end(), order_id);
        if (it == ids.end()) continue;
        ids.erase(it);
        return;
    }
}

void forget_tracked_order(LiveOrderBook& book, std::string_view order_id) {
    untrack_order_id(book.tracked_order_ids, order_id);
    const std::string key(order_id);
    book.placed_requests.erase(key);
    book.trailing_stops.erase(key);
    std::erase_if(book.pending_orders,
                  [&](const PendingOrder& p) { return !p.cancel && p.order.order_id == order_id; });
}

void track_trailing_stop(LiveOrderBook& book, std::string_view order_id, Side side, const util::Decimal& callback,
                         const std::optional<util::Decimal>& activation_price) {
    const util::Decimal zero{};
    if (callback <= zero) return;
    const util::Decimal start =
        activation_price && *activation_price > zero ? *activation_price : mid_price(book);

    const std::string key(order_id);
    util::Decimal extreme = start;
    if (const auto known = book.trailing_stops.find(key);
        known != book.trailing_stops.end() && known->second.side == side && !known->second.extreme_price.is_zero()) {
        const util::Decimal& stored = known->second.extreme_price;
        if (start <= zero) extreme = stored;
        else if (side == Side::Buy) extreme = std::min(stored, start);
        else extreme = std::max(stored, start);
    }
    book.trailing_stops.insert_or_assign(key, TrailingStopTrack{callback, extreme, side});
}

// --- registry operations -----------------------------------------------------

void track_order_update(LiveBookRegistry& registry, std::string_view symbol, std::string_view api_key,
                        std::string_view order_id, const exchanges::types::PlaceOrder& request) {
    const auto kind = order_tag_kind(request);
    const auto* percent = request.order_type == exchanges::types::OrderType::TrailingStop && request.trail_offset
                              ? std::get_if<exchanges::types::trail_offset::Percent>(&*request.trail_offset)
                              : nullptr;
    for_each_symbol_book(registry, symbol, api_key, [&](LiveOrderBook& book) {
        if (kind && !tracked_order_ids_contain(book.tracked_order_ids, order_id)) {
            book.tracked_order_ids.of(*kind).emplace_back(order_id);
        }
        if (percent) track_trailing_stop(book, order_id, request.side, percent->value, std::nullopt);
        book.placed_requests.insert_or_assign(std::string(order_id), request);
    });
}

std::vector<std::string> list_tracked_order_ids(LiveBookRegistry& registry, std::string_view symbol,
                                                std::string_view api_key, ConditionalKind kind) {
    std::vector<std::string> ids;
    for_each_symbol_book(registry, symbol, api_key, [&](LiveOrderBook& book) {
        const auto& listed = book.tracked_order_ids.of(kind);
        ids.insert(ids.end(), listed.begin(), listed.end());
    });
    return ids;
}

std::vector<std::string> find_conditional_orders_to_replace(LiveBookRegistry& registry, std::string_view api_key,
                                                            std::string_view symbol, ConditionalKind kind) {
    return list_tracked_order_ids(registry, symbol, api_key, kind);
}

bool mark_conditional_in_flight(LiveBookRegistry& registry, std::string_view symbol, std::string_view api_key,
                                ConditionalKind kind) {
    bool matched = false;
    bool newly = false;
    for_each_symbol_book(registry, symbol, api_key, [&](LiveOrderBook& book) {
        matched = true;
        newly = book.conditional_in_flight.insert(kind).second || newly;
    });
    return newly || !matched;
}

void clear_conditional_in_flight(LiveBookRegistry& registry, std::string_view symbol, std::string_view api_key,
                                 ConditionalKind kind) {
    for_each_symbol_book(registry, symbol, api_key,
                         [&](LiveOrderBook& book) { book.conditional_in_flight.erase(kind); });
}

std::vector<std::string> reconcile_tracked_conditional_orders(LiveBookRegistry& registry, std::string_view symbol,
                                                              std::string_view api_key,
                                                              const std::unordered_set<std::string>& listed_ids,
                                                              std::span<const ConditionalKind> covered_kinds,
                                                              const util::Clock& clock) {
    const auto now = utc_now(clock);
    std::vector<std::string> dropped;
    for_each_symbol_book(registry, symbol, api_key, [&](LiveOrderBook& book) {
        // The listing was taken before any unconfirmed placement could show
        // in it; dropping now would forget an order that is about to appear.
        if (has_live_new_order(book, now)) return;
        std::vector<std::string> selected;
        for (std::size_t k = 0; k < conditional_kind_count; ++k) {
            const auto kind = static_cast<ConditionalKind>(k);
            if (std::ranges::find(covered_kinds, kind) == covered_kinds.end()) continue;
            if (book.conditional_in_flight.contains(kind)) continue;
            for (const auto& id : book.tracked_order_ids.by_kind[k]) {
                if (!listed_ids.contains(id)) selected.push_back(id);
            }
        }
        for (const auto& id : selected) forget_tracked_order(book, id);
        dropped.insert(dropped.end(), std::make_move_iterator(selected.begin()),
                       std::make_move_iterator(selected.end()));
    });
    std::ranges::sort(dropped);
    dropped.erase(std::unique(dropped.begin(), dropped.end()), dropped.end());
    return dropped;
}

void track_conditional_order(LiveBookRegistry& registry, std::string_view symbol, std::string_view api_key,
                             std::string_view order_id, Side side, const util::Decimal& callback,
                             const std::optional<util::Decimal>& activation_price) {
    for_each_symbol_book(registry, symbol, api_key, [&](LiveOrderBook& book) {
        track_trailing_stop(book, order_id, side, callback, activation_price);
    });
}

void link_order_list(LiveBookRegistry& registry, std::string_view symbol, std::string_view api_key,
                     std::span<const std::int64_t> member_order_ids, std::int64_t order_list_id) {
    for_each_symbol_book(registry, symbol, api_key, [&](LiveOrderBook& book) {
        for (const auto id : member_order_ids) book.order_list_ids.insert_or_assign(std::to_string(id), order_list_id);
    });
}

void unlink_order_list(LiveBookRegistry& registry, std::string_view symbol, std::string_view api_key,
                       std::span<const std::int64_t> member_order_ids) {
    for_each_symbol_book(registry, symbol, api_key, [&](LiveOrderBook& book) {
        for (const auto id : member_order_ids) book.order_list_ids.erase(std::to_string(id));
    });
}

std::vector<SymbolSettledOrders> take_settled_orders(LiveBookRegistry& registry, std::string_view api_key) {
    std::vector<SymbolSettledOrders> result;
    visit_account_books(
        registry, api_key, std::nullopt, BookReach::Live, [&](const LiveBookEntry& entry, LiveOrderBook& book) {
            auto taken = std::exchange(book.settled_orders, {});
            if (taken.empty()) return;
            std::unordered_set<std::string> ids;
            for (const auto& record : taken) ids.insert(record.order_id);
            std::erase_if(book.user_orders, [&](const auto& o) { return ids.contains(o.order_id); });
            for (const auto& id : ids) {
                remove_pending_order(book.pending_orders, id);
                book.placed_requests.erase(id);
                untrack_order_id(book.tracked_order_ids, id);
            }
            book.changed = true;
            result.push_back({entry.symbol, std::vector<SettledOrder>(std::make_move_iterator(taken.begin()),
                                                                      std::make_move_iterator(taken.end()))});
        });
    return result;
}

std::vector<SymbolCancelRequests> take_cancel_requests(LiveBookRegistry& registry, std::string_view api_key) {
    std::vector<SymbolCancelRequests> result;
    visit_account_books(
        registry, api_key, std::nullopt, BookReach::Live, [&](const LiveBookEntry& entry, LiveOrderBook& book) {
            auto taken = std::exchange(book.cancel_requests, {});
            if (!taken.empty()) result.push_back({entry.symbol, std::move(taken)});
        });
    return result;
}

std::vector<std::string> list_regular_order_ids(LiveBookRegistry& registry, std::string_view api_key,
                                                std::string_view symbol, const util::Clock& clock) {
    const auto now = utc_now(clock);
    std::vector<std::string> ids;
    for_each_symbol_book(registry, symbol, api_key, [&](LiveOrderBook& book) {
        for (const auto& order : book.user_orders) {
            if (!order_tag_kind(order)) ids.push_back(order.order_id);
        }
        for (const auto& p : book.pending_orders) {
            if (!p.cancel && pending_order_alive(p, now) && !order_tag_kind(p.order)) ids.push_back(p.order.order_id);
        }
    });
    return ids;
}

}  // namespace quelt_core::order_book
