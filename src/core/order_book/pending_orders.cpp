// src/core/order_book/pending_orders.cpp
#include "core/order_book/pending_orders.h"

#include <algorithm>

#include "core/order_book/order_tracking.h"

namespace quelt_core::order_book {

namespace {

using exchanges::types::UtcTime;

// The terminal's own conditional orders are resolved by order tracking,
// not by the venue's answer, so they must outlive any round trip.
constexpr std::chrono::seconds tagged_lifetime{86'400};
// An unanswered request may sit in a venue's queue for a while.
constexpr std::chrono::seconds in_flight_lifetime{35};
constexpr std::chrono::seconds answered_lifetime{2};

}  // namespace

bool has_conditional_tag(const std::optional<std::string>& client_id) noexcept {
    return order_tag_kind(client_id).has_value();
}

std::chrono::seconds pending_order_lifetime(const PendingOrder& entry) noexcept {
    if (has_conditional_tag(entry.order.client_id)) return tagged_lifetime;
    return entry.in_flight ? in_flight_lifetime : answered_lifetime;
}

bool pending_order_alive(const PendingOrder& entry, UtcTime now) noexcept {
    // Truncation toward zero: an entry stamped in the future (a clock step
    // back) counts as age zero rather than negative forever.
    const auto age = std::chrono::duration_cast<std::chrono::seconds>(now - entry.added_at);
    return age < pending_order_lifetime(entry);
}

void prune_expired_pending_orders(std::vector<PendingOrder>& pending, UtcTime now) {
    std::erase_if(pending, [now](const PendingOrder& entry) { return !pending_order_alive(entry, now); });
}

bool remove_pending_order(std::vector<PendingOrder>& pending, std::string_view id) {
    const auto it = std::ranges::find_if(pending, [id](const PendingOrder& e) { return e.order.order_id == id; });
    if (it == pending.end()) return false;
    pending.erase(it);
    return true;
}

PendingCancelIds pending_cancel_ids(const std::vector<PendingOrder>& pending, UtcTime now) {
    PendingCancelIds ids;
    for (const auto& entry : pending) {
        if (!entry.cancel || !pending_order_alive(entry, now)) continue;
        ids.order_ids.insert(entry.order.order_id);
        if (entry.order.client_id) ids.client_ids.insert(*entry.order.client_id);
    }
    return ids;
}

UtcTime utc_now(const util::Clock& clock) {
    return std::chrono::time_point_cast<UtcTime::duration>(clock.system_now());
}

}  // namespace quelt_core::order_book
