// src/core/order_book/pending_orders.h
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <variant>
#include <vector>

#include "core/exchanges/types/account_order.h"
#include "core/exchanges/types/time_frame.h"
#include "core/util/clock.h"

namespace quelt_core::order_book {

// Two facts about a pending entry: has the venue answered the request
// (confirmed), and has the order shown up among the account's open orders
// (seen). The numbers are fixed.
enum class PendingState : std::uint8_t {
    Confirmed = 0,
    SeenUnconfirmed = 1,
    SeenConfirmed = 2,
    Unconfirmed = 3,
};

// The venue answered: the seen fact is kept.
[[nodiscard]] constexpr PendingState confirmed(PendingState state) noexcept {
    return state == PendingState::SeenUnconfirmed || state == PendingState::SeenConfirmed ? PendingState::SeenConfirmed
                                                                                          : PendingState::Confirmed;
}

// An order or cancel sent to a venue and not yet settled, so that the ladder
// reacts before the venue's round trip. `order.order_id` is the entry's key:
// the local id first, the venue's id once renamed. For a cancel, `order` is
// a copy of the open order being cancelled.
struct PendingOrder {
    exchanges::types::AccountOrder order;
    exchanges::types::UtcTime added_at{};
    bool cancel = false;
    // Registered before the request reached the venue's transport; such an
    // entry lives longer, until the venue answers.
    bool in_flight = false;
    PendingState confirmation = PendingState::Unconfirmed;

    friend bool operator==(const PendingOrder&, const PendingOrder&) = default;
};

// The round trip of the last order request, shown by the pane; a new book
// starts idle. A newer action replaces the one being waited for.
struct OrderPing {
    struct Idle {
        friend bool operator==(const Idle&, const Idle&) = default;
    };
    struct Waiting {
        std::string id;
        util::SteadyTime sent_at{};
        friend bool operator==(const Waiting&, const Waiting&) = default;
    };
    struct Measured {
        util::Duration round_trip{};
        util::SteadyTime sent_at{};
        friend bool operator==(const Measured&, const Measured&) = default;
    };

    std::variant<Idle, Waiting, Measured> state;

    friend bool operator==(const OrderPing&, const OrderPing&) = default;
};

// Whether a client id starts with one of the terminal's conditional tags
// ("sl-", "tp-", "tr-", "lb-", "ls-").
[[nodiscard]] bool has_conditional_tag(const std::optional<std::string>& client_id) noexcept;

// How long an entry stays without being resolved: a day for the terminal's
// tagged conditional orders, 35 s while in flight, else 2 s.
[[nodiscard]] std::chrono::seconds pending_order_lifetime(const PendingOrder& entry) noexcept;

// Whole seconds since `added_at` (fractions dropped) below the lifetime.
[[nodiscard]] bool pending_order_alive(const PendingOrder& entry, exchanges::types::UtcTime now) noexcept;

// Drops the expired entries, keeping the order of the rest.
void prune_expired_pending_orders(std::vector<PendingOrder>& pending, exchanges::types::UtcTime now);

// Removes the first entry keyed `id`, keeping the order of the rest; false
// when none is.
bool remove_pending_order(std::vector<PendingOrder>& pending, std::string_view id);

// The ids of the orders being cancelled, which the ladder hides at once.
struct PendingCancelIds {
    std::unordered_set<std::string> order_ids;
    std::unordered_set<std::string> client_ids;
};

// Over the live pending cancels, their order ids and client ids.
[[nodiscard]] PendingCancelIds pending_cancel_ids(const std::vector<PendingOrder>& pending,
                                                  exchanges::types::UtcTime now);

// The clock's UTC time as an order time stamp.
[[nodiscard]] exchanges::types::UtcTime utc_now(const util::Clock& clock);

}  // namespace quelt_core::order_book
