// src/terminal/gui/widget/volume_label.h
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/exchanges/types/value_or_range.h"
#include "core/order_book/order_book_config.h"
#include "core/storage/config/general.h"

namespace quelt_terminal::gui::widget {

// The entries of a pane's volume unit selector, in the order it lists them.
enum class VolumeUnit : std::uint8_t { Coin, Usd };
inline constexpr std::array<VolumeUnit, 2> kVolumeUnits{VolumeUnit::Coin, VolumeUnit::Usd};

// "COIN" or "USD": what the selector shows for an entry.
[[nodiscard]] std::string_view volume_unit_text(VolumeUnit unit);

// What a pane receives when the user picks a unit; the pane wraps it in its
// own message.
struct VolumeUnitChosen {
    bool usd = false;

    friend bool operator==(const VolumeUnitChosen&, const VolumeUnitChosen&) = default;
};

// The "Volume:" row of a pane as the view draws it: the label, the entered
// amount (one text, or a minimum and a maximum) with its digits grouped, the
// invalid mark and the unit selector. Kept apart from drawing so that what
// the row says can be checked without a window.
struct VolumeLabel {
    std::string_view label;
    std::vector<std::string> amount;
    bool invalid = false;
    VolumeUnit selected = VolumeUnit::Coin;
    // Whether the pane lets the user choose the unit.
    bool unit_selectable = false;

    // The message for the pane when `entry` is picked; none where the pane
    // does not let the unit be chosen.
    [[nodiscard]] std::optional<VolumeUnitChosen> choose(VolumeUnit entry) const;
};

// The volume row of a pane counting its volumes in `currency_type` (Quote
// shows as "USD", Base and Lots as "COIN"). An amount with every text empty
// is not yet entered and gets no invalid mark; anything else must pass as a
// strictly positive value or range.
[[nodiscard]] VolumeLabel format_volume_label(quelt_core::order_book::CurrencyType currency_type,
                                              bool unit_selectable,
                                              const quelt_core::exchanges::types::ValueOrRange& amount,
                                              quelt_core::storage::config::Language language);

}  // namespace quelt_terminal::gui::widget
