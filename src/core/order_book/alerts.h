// src/core/order_book/alerts.h
#pragma once

#include <cstddef>
#include <deque>
#include <string_view>
#include <variant>

#include "core/exchanges/types/public_trade.h"
#include "core/util/decimal.h"

namespace quelt_core::order_book {

struct LiveOrderBook;

// One event of a live book's alert queue. The stream that finds the alert
// holds the book's lock and must not play sounds or notify; the order-book
// pane takes the queue on its next refresh and does both. The variant's
// position is the event's kind number. The kinds' fields carry no default
// initialisers: inside the enclosing struct those would keep the variant
// from being default-constructible; a value-initialised event is still
// LargeVolumeLevel{false}.
struct BookAlertEvent {
    // A level newly reached a large-volume threshold.
    struct LargeVolumeLevel {
        bool second;  // false: the first threshold, true: the second
        friend bool operator==(const LargeVolumeLevel&, const LargeVolumeLevel&) = default;
    };
    // The spread moved by at least the configured percentage.
    struct SpreadJump {
        util::Decimal from;
        util::Decimal to;
        friend bool operator==(const SpreadJump&, const SpreadJump&) = default;
    };
    // A trade whose notional reached the pane's large-trade threshold.
    struct LargeTrade {
        bool is_buyer_maker;
        util::Decimal qty;
        util::Decimal price;
        friend bool operator==(const LargeTrade&, const LargeTrade&) = default;
    };
    // The price moved onto or through one of the user's price alerts; the
    // pane finds which one from the two prices.
    struct PriceAlertCrossed {
        util::Decimal previous;
        util::Decimal current;
        friend bool operator==(const PriceAlertCrossed&, const PriceAlertCrossed&) = default;
    };
    // A trade printed at one of the book's alert levels.
    struct LevelTouched {
        util::Decimal price;
        friend bool operator==(const LevelTouched&, const LevelTouched&) = default;
    };

    std::variant<LargeVolumeLevel, SpreadJump, LargeTrade, PriceAlertCrossed, LevelTouched> kind;

    friend bool operator==(const BookAlertEvent&, const BookAlertEvent&) = default;
};

// The queue keeps the newest events only.
inline constexpr std::size_t alert_queue_capacity = 64;

// Appends an event; a full queue first drops its oldest, so an unread queue
// holds the 64 newest.
void push_alert_event(std::deque<BookAlertEvent>& queue, BookAlertEvent event);

// Whether a trade of this notional raises a large-trade alert: the threshold
// is positive, the notional reaches it, and the sounds and their large-trade
// sound are both switched on (read under the sounds settings' read lock).
[[nodiscard]] bool large_trade_alerts_on(const util::Decimal& notional, const util::Decimal& threshold);

// Whether a move of `symbol` from `previous` to `current` reached one of the
// user's price alerts (read under the price alerts' read lock).
[[nodiscard]] bool price_alert_crossed(std::string_view symbol, const util::Decimal& previous,
                                       const util::Decimal& current);

// The one way a live trade enters a book, in stream order with the book's
// slot locked: queues its level-touch, large-trade and price-alert events,
// remembers its price, files it into the tape (when the book has a cluster
// ring) and the trade window, and marks the book and its prints changed.
// The caller then publishes the change before it unlocks the slot.
void process_trade_alerts(LiveOrderBook& book, const exchanges::types::PublicTrade& trade);

}  // namespace quelt_core::order_book
