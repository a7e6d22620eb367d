// src/core/sound/sound_event.h
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/exchanges/types/order.h"
#include "core/storage/config/sounds.h"

namespace quelt_core::sound {

// The events that can sound. The values are fixed: lower layers name them
// by number (the connection-loss and -restore sounds of the streams).
enum class SoundEventKind : std::uint8_t {
    OrderFilled,
    OrderPlaced,
    OrderCanceled,
    PriceLevelAlert,
    SignalLevel,
    LargeTradeAlert,
    SpreadJumpAlert,
    OrderPlacedLimit,
    OrderPlacedMarket,
    OrderPlacedStop,
    OrderPlacedPending,
    OrderPlacedTrailing,
    ConditionalFilled,
    LargeBookVolume,
    OrderRejected,
    CancelFailed,
    WsDisconnected,
    WsReconnected,
    AuthFailed,
    Alarm,
    LargeVolume1,
    LargeVolume2,
};

inline constexpr std::size_t sound_event_kind_count = 22;

// Every kind in value order.
inline constexpr auto all_sound_event_kinds = [] {
    std::array<SoundEventKind, sound_event_kind_count> kinds{};
    for (std::size_t i = 0; i < kinds.size(); ++i) kinds[i] = static_cast<SoundEventKind>(i);
    return kinds;
}();

// The stem of the file that replaces the kind's clip ("OrderFilled"). The
// three large-volume kinds share "LargeBookVolume".
[[nodiscard]] std::string_view sound_file_name(SoundEventKind kind);

// The kind's switch in the sounds settings.
[[nodiscard]] const storage::config::SoundEvent& sound_event_setting(const storage::config::SoundsConfig& config,
                                                                      SoundEventKind kind);

// The order-placed kind of an order type: Limit to OrderPlacedLimit,
// Market to OrderPlacedMarket, StopMarket to OrderPlacedStop, StopLimit to
// OrderPlacedPending, TrailingStop to OrderPlacedTrailing.
[[nodiscard]] SoundEventKind order_placed_sound_kind(exchanges::types::OrderType type);

}  // namespace quelt_core::sound
