// src/terminal/gui/widget/volume_label.cpp
#include "terminal/gui/widget/volume_label.h"

#include <algorithm>
#include <type_traits>
#include <utility>
#include <variant>

#include "core/util/format.h"

namespace quelt_terminal::gui::widget {

namespace {

namespace types = quelt_core::exchanges::types;
using quelt_core::order_book::CurrencyType;
using quelt_core::storage::config::Language;

std::vector<std::string> amount_texts(const types::ValueOrRange& amount) {
    return std::visit(
        [](const auto& entered) -> std::vector<std::string> {
            using T = std::decay_t<decltype(entered)>;
            if constexpr (std::is_same_v<T, types::value_or_range::Single>) return {entered.value};
            else return {entered.lower, entered.upper};
        },
        static_cast<const types::ValueOrRange::variant&>(amount));
}

}  // namespace

std::string_view volume_unit_text(VolumeUnit unit) { return unit == VolumeUnit::Usd ? "USD" : "COIN"; }

std::optional<VolumeUnitChosen> VolumeLabel::choose(VolumeUnit entry) const {
    if (!unit_selectable) return std::nullopt;
    return VolumeUnitChosen{entry == VolumeUnit::Usd};
}

VolumeLabel format_volume_label(CurrencyType currency_type, bool unit_selectable, const types::ValueOrRange& amount,
                                Language language) {
    VolumeLabel row;
    row.label = language == Language::Russian ? "Объём:" : "Volume:";
    auto texts = amount_texts(amount);
    const bool entered = std::ranges::any_of(texts, [](const std::string& text) { return !text.empty(); });
    row.invalid = entered && !types::parse_positive_value_or_range(amount).has_value();
    for (auto& text : texts) text = quelt_core::util::format_with_thousands_separators(text);
    row.amount = std::move(texts);
    row.selected = currency_type == CurrencyType::Quote ? VolumeUnit::Usd : VolumeUnit::Coin;
    row.unit_selectable = unit_selectable;
    return row;
}

}  // namespace quelt_terminal::gui::widget
