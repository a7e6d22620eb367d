// src/core/order_book/orders_lifecycle.h
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "core/exchanges/types/account_order.h"
#include "core/exchanges/types/order.h"
#include "core/order_book/live_book_registry.h"
#include "core/order_book/live_order_book.h"
#include "core/util/clock.h"

namespace quelt_core::order_book {

// What an adapter hands the order lifecycle: its books and whether it keeps
// pending entries at all. With `pending` off only the order-ping probe moves.
// Its request tasks keep a copy, so the books outlive the adapter's call.
struct BookRegistryHandle {
    std::shared_ptr<LiveBookRegistry> registry;
    bool pending = true;
};

// The order a request will become, keyed by `order_id` until the venue
// names it; its time is the moment of registration.
[[nodiscard]] exchanges::types::AccountOrder new_unconfirmed_order(OrderRequest request, std::string order_id,
                                                                   const util::Clock& clock = util::real_clock());

// Appends a new-order entry to one book and marks the book changed.
void add_unconfirmed_order(LiveOrderBook& book, exchanges::types::AccountOrder order,
                           const util::Clock& clock = util::real_clock());

// The operations below reach every live book of the account (and symbol)
// through the registry: registry lock first, then one slot at a time; each
// matching live book gets its change flag raised and the interface woken
// before its slot is released. None of them fails: an id or account that
// matches nothing changes nothing.

// Before a placement leaves: starts the probe and adds the pending entry.
void register_unconfirmed_order(const BookRegistryHandle& handle, OrderRequest request, const boost::uuids::uuid& local_id,
                                std::string_view api_key, const util::Clock& clock = util::real_clock());

// The same for venues whose symbol text is not base followed by quote.
void register_unconfirmed_order_with_symbol(const BookRegistryHandle& handle, OrderRequest request,
                                            const boost::uuids::uuid& local_id, std::string_view api_key,
                                            std::string symbol, const util::Clock& clock = util::real_clock());

// A placement registered before the transport has it: lives at least 35 s.
void add_unconfirmed_order_in_flight(const BookRegistryHandle& handle, OrderRequest request,
                                     const boost::uuids::uuid& local_id, std::string_view api_key,
                                     const util::Clock& clock = util::real_clock());

// Before a cancel leaves: hides each named open order behind a pending cancel.
void add_unconfirmed_cancel_orders(const BookRegistryHandle& handle, std::string_view api_key, std::string_view symbol,
                                   const std::vector<std::string>& ids,
                                   const util::Clock& clock = util::real_clock());

void add_unconfirmed_cancel_orders_in_flight(const BookRegistryHandle& handle, std::string_view api_key,
                                             std::string_view symbol, const std::vector<std::string>& ids,
                                             const util::Clock& clock = util::real_clock());

// Before a cancel-all leaves: every open order except the terminal's
// "sl-", "tp-" and "tr-" exit orders.
void add_all_unconfirmed_cancel_orders(LiveBookRegistry& registry, bool pending, std::string_view api_key,
                                       std::string_view symbol, const util::Clock& clock = util::real_clock());

// The venue accepted: the first entry keyed `id` is confirmed. An absent
// symbol reaches every book of the account.
void mark_unconfirmed_order_confirmed(const BookRegistryHandle& handle, const std::optional<std::string>& symbol,
                                      std::string_view id, std::string_view api_key,
                                      const util::Clock& clock = util::real_clock());

// The venue named the order: every entry keyed `old_id` takes `new_id`.
void rename_unconfirmed_order_to_exchange_id(const BookRegistryHandle& handle, const std::optional<std::string>& symbol,
                                             std::string_view old_id, std::string_view new_id,
                                             std::string_view api_key,
                                             const util::Clock& clock = util::real_clock());

// The venue refused: the first entry keyed `id` goes.
void remove_unconfirmed_order(LiveBookRegistry& registry, bool pending, const std::optional<std::string>& symbol,
                              std::string_view id, std::string_view api_key);

// A cancel settled: every pending cancel of that order id (or client id) goes.
void remove_unconfirmed_cancel_order(LiveBookRegistry& registry, bool pending, std::string_view api_key,
                                     std::string_view symbol, std::string_view order_id,
                                     const std::optional<std::string>& client_id);

}  // namespace quelt_core::order_book
