#include "core/storage/config/panes/order_book_pane.h"

#include <array>
#include <cstddef>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <boost/describe/enumerators.hpp>
#include <boost/mp11/algorithm.hpp>

#include "core/util/fields.h"
#include "core/util/log.h"

namespace quelt_core::storage::config {

namespace {

util::log::Logger& pane_log() {
    static auto& lg = util::log::logger("quelt_core::storage::config::panes::order_book");
    return lg;
}

using Field = OrderBookOverrideField;

// What an override copies: one setting, or (moving the cancel button) two
// that go together, each by its path in both records. The cluster section of
// the overrides holds only some of the cluster settings, under the same names.
struct Override {
    Field field;
    std::array<std::string_view, 2> paths;
    void (*apply)(OrderBookConfig& to, const OrderBookFieldOverrides& from);
};

template <util::fields::Path... Paths>
void copy_paths(OrderBookConfig& to, const OrderBookFieldOverrides& from) {
    ((util::fields::at<Paths>(to) = util::fields::at<Paths>(from)), ...);
}

template <Field F, util::fields::Path... Paths>
constexpr Override override_of() {
    static_assert(
        (std::is_same_v<std::remove_cvref_t<decltype(util::fields::at<Paths>(std::declval<OrderBookConfig&>()))>,
                        std::remove_cvref_t<decltype(util::fields::at<Paths>(
                            std::declval<const OrderBookFieldOverrides&>()))>> &&
         ...),
        "an override copies a value of the same type");
    Override out{F, {std::string_view{}, std::string_view{}}, &copy_paths<Paths...>};
    std::size_t i = 0;
    ((out.paths[i++] = Paths.view()), ...);
    return out;
}

// In the order of the field codes.
constexpr std::array overrides{
    override_of<Field::MaxDepth, "max_depth">(),
    override_of<Field::ScrollStep, "scroll_step">(),
    override_of<Field::AutoCenterThreshold, "auto_center_threshold">(),
    override_of<Field::ValuesIn, "values_in">(),
    override_of<Field::DynamicPriceRescale, "dynamic_price_rescale">(),
    override_of<Field::TradingOrderValuesIn, "trading.order_values_in">(),
    override_of<Field::TradingPositionValuesIn, "trading.position_values_in">(),
    override_of<Field::DisplayCompactSmallPrices, "display.number_format.compact_small_prices">(),
    override_of<Field::DisplayCancelButtonOnLeft, "display.cancel_button_on_left",
                "display.price_right_space_width">(),
    override_of<Field::DisplayVolumeDecimals, "display.volume_decimals">(),
    override_of<Field::DisplayIntermediateLevelsMultiplier, "display.intermediate_levels_multiplier">(),
    override_of<Field::DisplayMainLevelsMultiplier, "display.main_levels_multiplier">(),
    override_of<Field::DisplayBoldMainLevels, "display.bold_main_levels">(),
    override_of<Field::DisplayShowFunding, "display.show_funding">(),
    override_of<Field::DisplayCompactVolumes, "display.compact_volumes">(),
    override_of<Field::DisplayCumulativeVolume, "display.cumulative_volume">(),
    override_of<Field::DisplayConditionalShowVolume, "display.conditional_show_volume">(),
    override_of<Field::DisplayConditionalShowPercent, "display.conditional_show_percent">(),
    override_of<Field::DisplayUserOrderTextAlign, "display.user_order_text_align">(),
    override_of<Field::DisplayAutoVolumeFill, "display.auto_volume_fill">(),
    override_of<Field::DisplayManualVolumeFill, "display.manual_volume_fill">(),
    override_of<Field::DisplayLargeVolume1, "display.large_volume_1">(),
    override_of<Field::DisplayLargeVolume1Alert, "display.large_volume_1_alert">(),
    override_of<Field::DisplayLargeVolume2, "display.large_volume_2">(),
    override_of<Field::DisplayLargeVolume2Alert, "display.large_volume_2_alert">(),
    override_of<Field::DisplayLargeVolumeAlertDistance, "display.large_volume_alert_max_distance">(),
    override_of<Field::DisplayLargePrintAlert, "display.large_print_alert">(),
    override_of<Field::DisplayLargePrintMinSize, "display.large_print_min_size">(),
    override_of<Field::TradesValuesIn, "trades.values_in">(),
    override_of<Field::TradesVisible, "trades.visible">(),
    override_of<Field::TradesMinSizeFilter, "trades.min_size_filter">(),
    override_of<Field::TradesPrintDecimals, "trades.print_decimals">(),
    override_of<Field::TradesMinSizeKeepGap, "trades.min_size_keep_gap">(),
    override_of<Field::TradesMinValueLabel, "trades.min_value_label">(),
    override_of<Field::TradesGroupingInterval, "trades.grouping_interval">(),
    override_of<Field::ClusterTimeFrame, "cluster.time_frame">(),
    override_of<Field::ClusterValuesIn, "cluster.values_in">(),
    override_of<Field::ClusterHideVolumeBelow, "cluster.hide_volume_below">(),
    override_of<Field::ClusterImbalanceThreshold, "cluster.imbalance_threshold">(),
    override_of<Field::ClusterImbalanceMinVolume, "cluster.imbalance_min_volume">(),
    override_of<Field::ClusterStackedMinLength, "cluster.stacked_min_length">(),
};

// The settings of the override record that a pane cannot override: they
// ride along in the sections the record shares with the settings, and are
// never applied.
constexpr std::array<std::string_view, 5> not_overridable{
    "trading.hotkey_order_volume_limited", "trades.extend_grouping", "display.volume_column_width",
    "display.conditional_orders_enabled", "display.show_connection_label"};

constexpr bool one_override_per_code_in_order() {
    if (overrides.size() != boost::mp11::mp_size<boost::describe::describe_enumerators<Field>>::value) return false;
    for (std::size_t i = 0; i < overrides.size(); ++i)
        if (static_cast<std::size_t>(overrides[i].field) != i) return false;
    return true;
}
static_assert(one_override_per_code_in_order(), "every override field code has its entry, in code order");

// A setting added to the override record is either overridable (a new code
// and its entry above) or listed as not overridable.
constexpr bool every_setting_decided() {
    std::vector<std::string_view> paths(not_overridable.begin(), not_overridable.end());
    for (const auto& o : overrides)
        for (const auto path : o.paths)
            if (!path.empty()) paths.push_back(path);
    return util::fields::leaves_covered<OrderBookFieldOverrides>(paths);
}
static_assert(every_setting_decided(), "every setting of the override record is overridable or listed as not");

void apply_override(OrderBookConfig& to, const OrderBookFieldOverrides& from, Field field) {
    overrides[static_cast<std::size_t>(field)].apply(to, from);
}

const OrderBookConfig& venue_settings(const OrderBookConfig& defaults, exchanges::types::ExchangeName venue) {
    const auto entry = defaults.exchange_overrides.find(venue);
    return entry != defaults.exchange_overrides.end() ? entry->second : defaults;
}

}  // namespace

std::optional<OrderBookOverrideField> order_book_override_field_from_name(std::string_view name) {
    const auto index = codec::enum_info<OrderBookOverrideField>().match(name);
    if (!index) return std::nullopt;
    return static_cast<OrderBookOverrideField>(*index);
}

std::string_view order_book_override_field_name(OrderBookOverrideField field) {
    return codec::enum_info<OrderBookOverrideField>().variants[static_cast<std::size_t>(field)].name;
}

EffectiveOrderBookSettings effective_order_book_settings(const OrderBookConfig& defaults,
                                                         const OrderBookPaneState& pane) {
    if (const auto* linked = std::get_if<order_book_pane_state::EmptyLinked>(&pane))
        return {venue_settings(defaults, linked->pane.exchange.name), {}};

    const OrderBookPane& saved = std::get<order_book_pane_state::OrderBook>(pane).pane;
    EffectiveOrderBookSettings out{venue_settings(defaults, saved.exchange.name), {}};
    if (saved.field_overrides) {
        for (const std::string& name : saved.overridden_fields) {
            const auto field = order_book_override_field_from_name(name);
            if (!field) {
                pane_log().warn("Unknown order book override field, skipped", {{"field", name}});
                continue;
            }
            apply_override(out.settings, *saved.field_overrides, *field);
            out.overridden.insert(*field);
        }
    }
    if (saved.volume_fill) {
        out.settings.display.manual_volume_fill = *saved.volume_fill;
        out.settings.display.auto_volume_fill = false;
        out.overridden.insert(Field::DisplayManualVolumeFill);
        out.overridden.insert(Field::DisplayAutoVolumeFill);
    }
    return out;
}

}  // namespace quelt_core::storage::config
