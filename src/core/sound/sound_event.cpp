#include "core/sound/sound_event.h"

namespace quelt_core::sound {

std::string_view sound_file_name(SoundEventKind kind) {
    switch (kind) {
        case SoundEventKind::OrderFilled: return "OrderFilled";
        case SoundEventKind::OrderPlaced: return "OrderPlaced";
        case SoundEventKind::OrderCanceled: return "OrderCanceled";
        case SoundEventKind::PriceLevelAlert: return "PriceLevelAlert";
        case SoundEventKind::SignalLevel: return "SignalLevel";
        case SoundEventKind::LargeTradeAlert: return "LargeTradeAlert";
        case SoundEventKind::SpreadJumpAlert: return "SpreadJumpAlert";
        case SoundEventKind::OrderPlacedLimit: return "OrderPlacedLimit";
        case SoundEventKind::OrderPlacedMarket: return "OrderPlacedMarket";
        case SoundEventKind::OrderPlacedStop: return "OrderPlacedStop";
        case SoundEventKind::OrderPlacedPending: return "OrderPlacedPending";
        case SoundEventKind::OrderPlacedTrailing: return "OrderPlacedTrailing";
        case SoundEventKind::ConditionalFilled: return "ConditionalFilled";
        case SoundEventKind::LargeBookVolume:
        case SoundEventKind::LargeVolume1:
        case SoundEventKind::LargeVolume2: return "LargeBookVolume";
        case SoundEventKind::OrderRejected: return "OrderRejected";
        case SoundEventKind::CancelFailed: return "CancelFailed";
        case SoundEventKind::WsDisconnected: return "WsDisconnected";
        case SoundEventKind::WsReconnected: return "WsReconnected";
        case SoundEventKind::AuthFailed: return "AuthFailed";
        case SoundEventKind::Alarm: return "Alarm";
    }
    return "OrderPlaced";
}

const storage::config::SoundEvent& sound_event_setting(const storage::config::SoundsConfig& c, SoundEventKind kind) {
    switch (kind) {
        case SoundEventKind::OrderFilled: return c.order_filled;
        case SoundEventKind::OrderPlaced: return c.order_placed;
        case SoundEventKind::OrderCanceled: return c.order_canceled;
        case SoundEventKind::PriceLevelAlert: return c.price_level_alert;
        case SoundEventKind::SignalLevel: return c.signal_level;
        case SoundEventKind::LargeTradeAlert: return c.large_trade_alert;
        case SoundEventKind::SpreadJumpAlert: return c.spread_jump_alert;
        case SoundEventKind::OrderPlacedLimit: return c.order_placed_limit;
        case SoundEventKind::OrderPlacedMarket: return c.order_placed_market;
        case SoundEventKind::OrderPlacedStop: return c.order_placed_stop_market;
        case SoundEventKind::OrderPlacedPending: return c.order_placed_stop_limit;
        case SoundEventKind::OrderPlacedTrailing: return c.order_placed_trailing;
        case SoundEventKind::ConditionalFilled: return c.conditional_filled;
        case SoundEventKind::LargeBookVolume: return c.large_book_volume_alert;
        case SoundEventKind::OrderRejected: return c.order_rejected;
        case SoundEventKind::CancelFailed: return c.cancel_failed;
        case SoundEventKind::WsDisconnected: return c.ws_disconnected;
        case SoundEventKind::WsReconnected: return c.ws_reconnected;
        case SoundEventKind::AuthFailed: return c.auth_failed;
        case SoundEventKind::Alarm: return c.alarm;
        case SoundEventKind::LargeVolume1: return c.large_volume_1_alert;
        case SoundEventKind::LargeVolume2: return c.large_volume_2_alert;
    }
    return c.order_placed;
}

SoundEventKind order_placed_sound_kind(exchanges::types::OrderType type) {
    using exchanges::types::OrderType;
    switch (type) {
        case OrderType::Limit: return SoundEventKind::OrderPlacedLimit;
        case OrderType::Market: return SoundEventKind::OrderPlacedMarket;
        case OrderType::StopMarket: return SoundEventKind::OrderPlacedStop;
        case OrderType::StopLimit: return SoundEventKind::OrderPlacedPending;
        case OrderType::TrailingStop: return SoundEventKind::OrderPlacedTrailing;
    }
    return SoundEventKind::OrderPlaced;
}

}  // namespace quelt_core::sound
