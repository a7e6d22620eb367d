// src/core/order_book/alerts.cpp
#include "core/order_book/alerts.h"

#include <utility>

#include "core/order_book/live_order_book.h"
#include "core/order_book/tape.h"
#include "core/order_book/trade_window.h"
#include "core/price_alerts/price_levels.h"
#include "core/sound/sounds_settings.h"

namespace quelt_core::order_book {
namespace {

bool large_trade_sound_on() {
    return sound::with_sounds_config([](const storage::config::SoundsConfig& sounds) {
        return sounds.enabled && sounds.large_trade_alert.enabled;
    });
}

}  // namespace

void push_alert_event(std::deque<BookAlertEvent>& queue, BookAlertEvent event) {
    while (queue.size() >= alert_queue_capacity) queue.pop_front();
    queue.push_back(std::move(event));
}

bool large_trade_alerts_on(const util::Decimal& notional, const util::Decimal& threshold) {
    if (threshold.is_zero() || threshold.is_sign_negative()) return false;
    if (notional < threshold) return false;
    return large_trade_sound_on();
}

bool price_alert_crossed(std::string_view symbol, const util::Decimal& previous, const util::Decimal& current) {
    return price_alerts::global_price_levels().crossed(symbol, previous, current);
}

void process_trade_alerts(LiveOrderBook& book, const exchanges::types::PublicTrade& trade) {
    if (!book.alert_level_prices.empty() && book.alert_level_prices.contains(trade.price)) {
        push_alert_event(book.alert_queue, {BookAlertEvent::LevelTouched{trade.price}});
    }

    // Always in quote currency: the threshold is, whatever the pane's volume unit.
    const auto& display = book.settings.display;
    if (display.large_print_alert && large_trade_alerts_on(trade.qty * trade.price, display.large_print_min_size)) {
        push_alert_event(book.alert_queue,
                         {BookAlertEvent::LargeTrade{trade.is_buyer_maker, trade.qty, trade.price}});
    }

    // Checked only when the price moved, so a burst of fills at one price
    // costs no lock at all.
    if (book.last_trade_price && *book.last_trade_price != trade.price &&
        price_alert_crossed(book.symbol_info.symbol, *book.last_trade_price, trade.price)) {
        push_alert_event(book.alert_queue, {BookAlertEvent::PriceAlertCrossed{*book.last_trade_price, trade.price}});
    }
    book.last_trade_price = trade.price;

    if (book.cluster_ring) push_trade_into_tape(*book.cluster_ring, trade);
    push_trade_into_window(book, trade);
    book.prints_changed = true;
    book.changed = true;
}

}  // namespace quelt_core::order_book
