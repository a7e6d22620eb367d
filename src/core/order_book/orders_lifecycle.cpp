// src/core/order_book/orders_lifecycle.cpp
#include "core/order_book/orders_lifecycle.h"

#include <algorithm>
#include <utility>

#include <boost/describe/enum_to_string.hpp>
#include <boost/uuid/uuid_generators.hpp>
#include <date/date.h>
#include <boost/uuid/uuid_io.hpp>

#include "core/order_book/pending_orders.h"
#include "core/util/log.h"

namespace quelt_core::order_book {

namespace {

using exchanges::types::AccountOrder;

const util::log::Logger& lg() {
    static auto& logger = util::log::logger("quelt_core::order_book::orders_lifecycle");
    return logger;
}

// A fresh id that no reply carries: it only starts the probe.
std::string fresh_local_id() {
    thread_local boost::uuids::random_generator generate;
    return boost::uuids::to_string(generate());
}

template <class Step>
void for_each_account_book(LiveBookRegistry& registry, std::string_view api_key,
                           std::optional<std::string_view> symbol, Step&& step) {
    visit_account_books(registry, api_key, symbol, BookReach::Live,
                        [&](const LiveBookEntry&, LiveOrderBook& book) { step(book); });
}

std::optional<std::string_view> as_view(const std::optional<std::string>& symbol) {
    if (!symbol) return std::nullopt;
    return std::string_view(*symbol);
}

void start_ping(LiveOrderBook& book, const std::string& id, util::SteadyTime now) {
    book.order_ping.state = OrderPing::Waiting{id, now};
}

// Only the reply to the action being waited for is a measurement; a
// monotonic reading earlier than the send (another thread's clock) counts
// as no delay rather than a negative one.
void measure_ping(LiveOrderBook& book, std::string_view id, util::SteadyTime now) {
    const auto* waiting = std::get_if<OrderPing::Waiting>(&book.order_ping.state);
    if (!waiting || waiting->id != id) return;
    const util::SteadyTime sent_at = waiting->sent_at;
    const util::Duration round_trip = now > sent_at ? now - sent_at : util::Duration::zero();
    book.order_ping.state = OrderPing::Measured{round_trip, sent_at};
}

// An in-flight entry leaves flight on the venue's answer, and its short
// lifetime counts from then.
void confirm_entry(PendingOrder& entry, exchanges::types::UtcTime now) {
    entry.confirmation = confirmed(entry.confirmation);
    if (entry.in_flight) {
        entry.in_flight = false;
        entry.added_at = now;
    }
}

// The order as its log field shows it, fields in the record's order.
std::string order_text(const AccountOrder& order) {
    std::string out = "AccountOrder { client_id: ";
    out += order.client_id ? "Some(\"" + *order.client_id + "\")" : std::string("None");
    out += ", order_id: \"" + order.order_id + "\"";
    out += ", symbol: \"" + order.symbol + "\"";
    out += ", side: " + std::string(boost::describe::enum_to_string(order.side, "?"));
    out += ", price: " + order.price.to_string();
    out += ", qty: " + order.qty.to_string();
    out += ", time: " + date::format("%FT%TZ", order.time);
    out += ", order_type: " + std::string(boost::describe::enum_to_string(order.order_type, "?"));
    out += ", trigger_price: " + (order.trigger_price ? "Some(" + order.trigger_price->to_string() + ")" : std::string("None"));
    out += ", reduce_only: " + std::string(order.reduce_only ? "true" : "false") + " }";
    return out;
}

std::string ids_text(const std::vector<std::string>& ids) {
    std::string out = "[";
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i > 0) out += ", ";
        out += '"';
        out += ids[i];
        out += '"';
    }
    out += ']';
    return out;
}

void append_entry(LiveOrderBook& book, AccountOrder order, bool in_flight, exchanges::types::UtcTime now) {
    const char* message = in_flight ? "Adding unconfirmed order (in flight)" : "Adding unconfirmed order";
    if (lg().enabled(util::log::Level::info)) lg().info(message, {{"order", order_text(order)}});
    book.pending_orders.push_back(PendingOrder{std::move(order), now, false, in_flight, PendingState::Unconfirmed});
    book.changed = true;
}

void register_order(const BookRegistryHandle& handle, OrderRequest request, const boost::uuids::uuid& local_id,
                    std::string_view api_key, std::optional<std::string> symbol, bool in_flight,
                    const util::Clock& clock) {
    const std::string id = boost::uuids::to_string(local_id);
    AccountOrder order = new_unconfirmed_order(std::move(request), id, clock);
    if (symbol) order.symbol = std::move(*symbol);
    if (!handle.registry) return;
    for_each_account_book(*handle.registry, api_key, std::string_view(order.symbol), [&](LiveOrderBook& book) {
        start_ping(book, id, clock.steady_now());
        if (handle.pending) append_entry(book, order, in_flight, utc_now(clock));
    });
}

// Hides open orders behind pending cancels. The log line is written even
// when no order qualifies, so a cancel of unknown ids still shows up.
template <class Qualifies>
void add_cancels(LiveBookRegistry& registry, bool pending, std::string_view api_key, std::string_view symbol,
                 bool in_flight, const char* message, const std::vector<std::string>* ids, Qualifies&& qualifies,
                 const util::Clock& clock) {
    const std::string ping_id = fresh_local_id();
    for_each_account_book(registry, api_key, symbol, [&](LiveOrderBook& book) {
        start_ping(book, ping_id, clock.steady_now());
        if (!pending) return;
        if (ids) lg().info(message, {{"ids", ids_text(*ids)}});
        else lg().info(message);
        const auto now = utc_now(clock);
        for (const auto& order : book.user_orders) {
            if (!qualifies(order)) continue;
            book.pending_orders.push_back(PendingOrder{order, now, true, in_flight, PendingState::Unconfirmed});
        }
        book.changed = true;
    });
}

void add_cancels_by_id(const BookRegistryHandle& handle, std::string_view api_key, std::string_view symbol,
                       const std::vector<std::string>& ids, bool in_flight, const util::Clock& clock) {
    const char* message = in_flight ? "Adding unconfirmed cancel orders (in flight)" : "Adding unconfirmed cancel orders";
    if (!handle.registry) return;
    add_cancels(
        *handle.registry, handle.pending, api_key, symbol, in_flight, message, &ids,
        [&](const AccountOrder& order) { return std::ranges::find(ids, order.order_id) != ids.end(); }, clock);
}

// The terminal's protective exits stay when the user cancels everything;
// its conditional limit orders ("lb-", "ls-") go with the rest.
bool is_protective_exit(const std::optional<std::string>& client_id) {
    if (!client_id || client_id->size() < 3) return false;
    const std::string_view head = std::string_view(*client_id).substr(0, 3);
    return head == "sl-" || head == "tp-" || head == "tr-";
}

}  // namespace

AccountOrder new_unconfirmed_order(OrderRequest request, std::string order_id, const util::Clock& clock) {
    AccountOrder order;
    // An empty client id names nothing: kept as one, it would let the
    // ladder hide every order that has none.
    if (!request.client_id.empty()) order.client_id = std::move(request.client_id);
    order.order_id = std::move(order_id);
    order.symbol = request.pair.base + request.pair.quote;
    order.side = request.side;
    order.price = request.price.value_or(util::Decimal{});
    order.qty = request.qty;
    order.time = utc_now(clock);
    order.order_type = request.order_type;
    order.trigger_price = std::move(request.trigger_price);
    order.reduce_only = request.reduce_only.value_or(false);
    return order;
}

void add_unconfirmed_order(LiveOrderBook& book, AccountOrder order, const util::Clock& clock) {
    append_entry(book, std::move(order), false, utc_now(clock));
}

void register_unconfirmed_order(const BookRegistryHandle& handle, OrderRequest request, const boost::uuids::uuid& local_id,
                                std::string_view api_key, const util::Clock& clock) {
    register_order(handle, std::move(request), local_id, api_key, std::nullopt, false, clock);
}

void register_unconfirmed_order_with_symbol(const BookRegistryHandle& handle, OrderRequest request,
                                            const boost::uuids::uuid& local_id, std::string_view api_key,
                                            std::string symbol, const util::Clock& clock) {
    register_order(handle, std::move(request), local_id, api_key, std::move(symbol), false, clock);
}

void add_unconfirmed_order_in_flight(const BookRegistryHandle& handle, OrderRequest request,
                                     const boost::uuids::uuid& local_id, std::string_view api_key,
                                     const util::Clock& clock) {
    register_order(handle, std::move(request), local_id, api_key, std::nullopt, true, clock);
}

void add_unconfirmed_cancel_orders(const BookRegistryHandle& handle, std::string_view api_key, std::string_view symbol,
                                   const std::vector<std::string>& ids, const util::Clock& clock) {
    add_cancels_by_id(handle, api_key, symbol, ids, false, clock);
}

void add_unconfirmed_cancel_orders_in_flight(const BookRegistryHandle& handle, std::string_view api_key,
                                             std::string_view symbol, const std::vector<std::string>& ids,
                                             const util::Clock& clock) {
    add_cancels_by_id(handle, api_key, symbol, ids, true, clock);
}

void add_all_unconfirmed_cancel_orders(LiveBookRegistry& registry, bool pending, std::string_view api_key,
                                       std::string_view symbol, const util::Clock& clock) {
    add_cancels(
        registry, pending, api_key, symbol, false, "Adding all unconfirmed cancel orders (regular only)", nullptr,
        [](const AccountOrder& order) { return !is_protective_exit(order.client_id); }, clock);
}

void mark_unconfirmed_order_confirmed(const BookRegistryHandle& handle, const std::optional<std::string>& symbol,
                                      std::string_view id, std::string_view api_key, const util::Clock& clock) {
    if (!handle.registry) return;
    for_each_account_book(*handle.registry, api_key, as_view(symbol), [&](LiveOrderBook& book) {
        measure_ping(book, id, clock.steady_now());
        if (!handle.pending) return;
        const auto it =
            std::ranges::find_if(book.pending_orders, [id](const PendingOrder& e) { return e.order.order_id == id; });
        if (it == book.pending_orders.end()) return;
        confirm_entry(*it, utc_now(clock));
        lg().info("Marking unconfirmed order as confirmed", {{"id", id}});
        book.changed = true;
    });
}

void rename_unconfirmed_order_to_exchange_id(const BookRegistryHandle& handle, const std::optional<std::string>& symbol,
                                             std::string_view old_id, std::string_view new_id,
                                             std::string_view api_key, const util::Clock& clock) {
    if (!handle.registry) return;
    for_each_account_book(*handle.registry, api_key, as_view(symbol), [&](LiveOrderBook& book) {
        measure_ping(book, old_id, clock.steady_now());
        if (!handle.pending) return;
        bool renamed = false;
        for (auto& entry : book.pending_orders) {
            if (entry.order.order_id != old_id) continue;
            entry.order.order_id = std::string(new_id);
            // A cancel stands for an existing order: the venue's answer to
            // the placement says nothing about it.
            if (!entry.cancel) confirm_entry(entry, utc_now(clock));
            renamed = true;
        }
        if (!renamed) return;
        lg().info("Renaming unconfirmed order to exchange id", {{"old_id", old_id}, {"new_id", new_id}});
        book.changed = true;
    });
}

void remove_unconfirmed_order(LiveBookRegistry& registry, bool pending, const std::optional<std::string>& symbol,
                              std::string_view id, std::string_view api_key) {
    if (!pending) return;
    for_each_account_book(registry, api_key, as_view(symbol), [&](LiveOrderBook& book) {
        if (!remove_pending_order(book.pending_orders, id)) return;
        lg().info("Removing unconfirmed order", {{"id", id}});
        book.changed = true;
    });
}

void remove_unconfirmed_cancel_order(LiveBookRegistry& registry, bool pending, std::string_view api_key,
                                     std::string_view symbol, std::string_view order_id,
                                     const std::optional<std::string>& client_id) {
    if (!pending) return;
    for_each_account_book(registry, api_key, symbol, [&](LiveOrderBook& book) {
        const auto removed = std::erase_if(book.pending_orders, [&](const PendingOrder& e) {
            if (!e.cancel) return false;
            if (e.order.order_id == order_id) return true;
            return client_id && e.order.client_id && *e.order.client_id == *client_id;
        });
        if (removed == 0) return;
        lg().info("Removing unconfirmed cancel order",
                  {{"id", order_id}, {"client_id", client_id ? std::string_view(*client_id) : std::string_view("None")}});
        book.changed = true;
    });
}

}  // namespace quelt_core::order_book
