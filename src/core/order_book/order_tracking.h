// src/core/order_book/order_tracking.h
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/exchanges/types/account_order.h"
#include "core/exchanges/types/order.h"
#include "core/util/clock.h"
#include "core/util/decimal.h"

namespace quelt_core::order_book {

// The book types include this header for the tracking records below, so the
// registry operations name them by declaration only.
class LiveBookRegistry;
struct LiveOrderBook;
struct SettledOrder;

// The conditional orders the terminal tracks itself, told apart by the tag
// their client id starts with: "sl-", "tp-", "tr-", "lb-", "ls-".
enum class ConditionalKind : std::uint8_t { StopLoss, TakeProfit, Trailing, LimitBuy, LimitSell };

inline constexpr std::size_t conditional_kind_count = 5;

// A trailing stop the terminal follows itself, because many venues do not
// report how far their trailing orders have moved.
struct TrailingStopTrack {
    // The trailing distance in percent; above zero.
    util::Decimal callback;
    // The lowest price seen for a buy, the highest for a sell; it only ever
    // moves outward.
    util::Decimal extreme_price;
    exchanges::types::Side side = exchanges::types::Side::Buy;

    friend bool operator==(const TrailingStopTrack&, const TrailingStopTrack&) = default;
};

// The order ids tracked per conditional kind, indexed by `ConditionalKind`.
struct TrackedOrderIds {
    std::array<std::vector<std::string>, conditional_kind_count> by_kind;
    // Exit orders left over when the account's position closed, kept apart
    // so that no lookup takes them for open tracked orders; the adapter takes
    // them to cancel them at the venue.
    std::vector<std::string> orphaned_conditional_ids;

    std::vector<std::string>& of(ConditionalKind kind) { return by_kind[static_cast<std::size_t>(kind)]; }
    const std::vector<std::string>& of(ConditionalKind kind) const {
        return by_kind[static_cast<std::size_t>(kind)];
    }
    bool operator==(const TrackedOrderIds&) const = default;
};

// The kind whose tag starts the client id ("sl-", "tp-", "tr-", "lb-",
// "ls-", compared byte for byte); none when the id is absent, shorter than
// three bytes or untagged.
[[nodiscard]] std::optional<ConditionalKind> order_tag_kind(const std::optional<std::string>& client_id) noexcept;
[[nodiscard]] std::optional<ConditionalKind> order_tag_kind(const exchanges::types::AccountOrder& order) noexcept;
[[nodiscard]] std::optional<ConditionalKind> order_tag_kind(const exchanges::types::PlaceOrder& request) noexcept;

// The tag text of a kind.
[[nodiscard]] std::string_view conditional_tag(ConditionalKind kind) noexcept;

// Whether any of the five lists holds the id.
[[nodiscard]] bool tracked_order_ids_contain(const TrackedOrderIds& tracked, std::string_view order_id);

// ---------------------------------------------------------------------------
// Book operations; the caller holds the book's slot lock.

// Removes the first occurrence of the id from the first of the five lists
// that holds it; the rest keep their order. The orphaned ids are not searched.
void untrack_order_id(TrackedOrderIds& tracked, std::string_view order_id);

// Drops one order from the tracking state: its kind list, its placed
// request, its trailing track and its pending placements.
void forget_tracked_order(LiveOrderBook& book, std::string_view order_id);

// Starts or moves the local follow of a trailing stop. The start price is
// the activation price when it is above zero, else the book's mid price; a
// known track of the same side only moves outward. A callback of zero or
// below changes nothing.
void track_trailing_stop(LiveOrderBook& book, std::string_view order_id, exchanges::types::Side side,
                         const util::Decimal& callback, const std::optional<util::Decimal>& activation_price);

// ---------------------------------------------------------------------------
// Registry operations. Each reaches every entry whose account key equals
// `api_key` (and, where given, whose symbol equals `symbol`) and whose slot
// holds a live book: registry lock first, then one slot at a time; every
// such entry gets its change flag raised and the interface woken before its
// slot is released, even when the step only read. None of them fails.
//
// The argument order of each follows the placement and reconcile paths that
// call it; mind that some take the symbol first and some the key.

// Files a placed or reported order: a tagged client id lists the id under
// its kind (once), a percent trailing stop is followed, and the request is
// kept under the id (a later one replaces it).
void track_order_update(LiveBookRegistry& registry, std::string_view symbol, std::string_view api_key,
                        std::string_view order_id, const exchanges::types::PlaceOrder& request);

// The ids listed under a kind, book after book, each list in its order.
[[nodiscard]] std::vector<std::string> list_tracked_order_ids(LiveBookRegistry& registry, std::string_view symbol,
                                                              std::string_view api_key, ConditionalKind kind);

// The same ids, read by the replace-on-repeat step before a conditional
// order of that kind is placed again.
[[nodiscard]] std::vector<std::string> find_conditional_orders_to_replace(LiveBookRegistry& registry,
                                                                          std::string_view api_key,
                                                                          std::string_view symbol,
                                                                          ConditionalKind kind);

// Brackets a conditional placement so a second click of the same kind is
// refused while the first is on its way. True when some book newly took the
// kind, or no book matched; false when every matching book already had it.
[[nodiscard]] bool mark_conditional_in_flight(LiveBookRegistry& registry, std::string_view symbol,
                                              std::string_view api_key, ConditionalKind kind);
void clear_conditional_in_flight(LiveBookRegistry& registry, std::string_view symbol, std::string_view api_key,
                                 ConditionalKind kind);

// After a listing of the venue's conditional orders: forgets the tracked
// ids of the covered kinds that the listing lacks (an empty listing lacks
// all). A kind in flight keeps its ids, and a book with a live new-order
// pending entry drops nothing, since the listing may predate that order.
// Answers the dropped ids sorted byte-wise without repeats.
[[nodiscard]] std::vector<std::string> reconcile_tracked_conditional_orders(
    LiveBookRegistry& registry, std::string_view symbol, std::string_view api_key,
    const std::unordered_set<std::string>& listed_ids, std::span<const ConditionalKind> covered_kinds,
    const util::Clock& clock = util::real_clock());

// Follows a trailing stop reported by a venue's stream.
void track_conditional_order(LiveBookRegistry& registry, std::string_view symbol, std::string_view api_key,
                             std::string_view order_id, exchanges::types::Side side, const util::Decimal& callback,
                             const std::optional<util::Decimal>& activation_price);

// Members of a venue order list (an OCO pair) under the list's id, and
// their removal when the list is done.
void link_order_list(LiveBookRegistry& registry, std::string_view symbol, std::string_view api_key,
                     std::span<const std::int64_t> member_order_ids, std::int64_t order_list_id);
void unlink_order_list(LiveBookRegistry& registry, std::string_view symbol, std::string_view api_key,
                       std::span<const std::int64_t> member_order_ids);

// The settled records of one book, in queue order.
struct SymbolSettledOrders {
    std::string symbol;
    std::vector<SettledOrder> records;
};

// Empties the settled queues of every book of the account (any symbol),
// dropping those orders from the overlay, the pending list, the placed
// requests and the kind lists; one element per book that had records.
[[nodiscard]] std::vector<SymbolSettledOrders> take_settled_orders(LiveBookRegistry& registry,
                                                                   std::string_view api_key);

// The cancel requests of one book, in queue order.
struct SymbolCancelRequests {
    std::string symbol;
    std::vector<std::string> order_ids;

    friend bool operator==(const SymbolCancelRequests&, const SymbolCancelRequests&) = default;
};

// Empties the cancel queues of every book of the account (any symbol); one
// element per book that had requests.
[[nodiscard]] std::vector<SymbolCancelRequests> take_cancel_requests(LiveBookRegistry& registry,
                                                                     std::string_view api_key);

// The ids of the untagged orders: the overlay's first, then the live
// untagged pending placements'; a cancel-all that must spare the exit
// orders names these.
[[nodiscard]] std::vector<std::string> list_regular_order_ids(LiveBookRegistry& registry, std::string_view api_key,
                                                              std::string_view symbol,
                                                              const util::Clock& clock = util::real_clock());

}  // namespace quelt_core::order_book
