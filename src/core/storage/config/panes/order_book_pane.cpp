#include "core/storage/config/panes/order_book_pane.h"

#include "core/util/log.h"

namespace quelt_core::storage::config {

namespace {

util::log::Logger& pane_log() {
    static auto& lg = util::log::logger("quelt_core::storage::config::panes::order_book");
    return lg;
}

using Field = OrderBookOverrideField;

void apply_override(OrderBookConfig& to, const OrderBookFieldOverrides& from, Field field) {
    switch (field) {
        case Field::MaxDepth: to.max_depth = from.max_depth; break;
        case Field::ScrollStep: to.scroll_step = from.scroll_step; break;
        case Field::AutoCenterThreshold: to.auto_center_threshold = from.auto_center_threshold; break;
        case Field::ValuesIn: to.values_in = from.values_in; break;
        case Field::DynamicPriceRescale: to.dynamic_price_rescale = from.dynamic_price_rescale; break;
        case Field::TradingOrderValuesIn: to.trading.order_values_in = from.trading.order_values_in; break;
        case Field::TradingPositionValuesIn: to.trading.position_values_in = from.trading.position_values_in; break;
        case Field::DisplayCompactSmallPrices:
            to.display.number_format.compact_small_prices = from.display.number_format.compact_small_prices;
            break;
        case Field::DisplayCancelButtonOnLeft:
            to.display.cancel_button_on_left = from.display.cancel_button_on_left;
            to.display.price_right_space_width = from.display.price_right_space_width;
            break;
        case Field::DisplayVolumeDecimals: to.display.volume_decimals = from.display.volume_decimals; break;
        case Field::DisplayIntermediateLevelsMultiplier:
            to.display.intermediate_levels_multiplier = from.display.intermediate_levels_multiplier;
            break;
        case Field::DisplayMainLevelsMultiplier:
            to.display.main_levels_multiplier = from.display.main_levels_multiplier;
            break;
        case Field::DisplayBoldMainLevels: to.display.bold_main_levels = from.display.bold_main_levels; break;
        case Field::DisplayShowFunding: to.display.show_funding = from.display.show_funding; break;
        case Field::DisplayCompactVolumes: to.display.compact_volumes = from.display.compact_volumes; break;
        case Field::DisplayCumulativeVolume: to.display.cumulative_volume = from.display.cumulative_volume; break;
        case Field::DisplayConditionalShowVolume:
            to.display.conditional_show_volume = from.display.conditional_show_volume;
            break;
        case Field::DisplayConditionalShowPercent:
            to.display.conditional_show_percent = from.display.conditional_show_percent;
            break;
        case Field::DisplayUserOrderTextAlign:
            to.display.user_order_text_align = from.display.user_order_text_align;
            break;
        case Field::DisplayAutoVolumeFill: to.display.auto_volume_fill = from.display.auto_volume_fill; break;
        case Field::DisplayManualVolumeFill: to.display.manual_volume_fill = from.display.manual_volume_fill; break;
        case Field::DisplayLargeVolume1: to.display.large_volume_1 = from.display.large_volume_1; break;
        case Field::DisplayLargeVolume1Alert:
            to.display.large_volume_1_alert = from.display.large_volume_1_alert;
            break;
        case Field::DisplayLargeVolume2: to.display.large_volume_2 = from.display.large_volume_2; break;
        case Field::DisplayLargeVolume2Alert:
            to.display.large_volume_2_alert = from.display.large_volume_2_alert;
            break;
        case Field::DisplayLargeVolumeAlertDistance:
            to.display.large_volume_alert_max_distance = from.display.large_volume_alert_max_distance;
            break;
        case Field::DisplayLargePrintAlert: to.display.large_print_alert = from.display.large_print_alert; break;
        case Field::DisplayLargePrintMinSize:
            to.display.large_print_min_size = from.display.large_print_min_size;
            break;
        case Field::TradesValuesIn: to.trades.values_in = from.trades.values_in; break;
        case Field::TradesVisible: to.trades.visible = from.trades.visible; break;
        case Field::TradesMinSizeFilter: to.trades.min_size_filter = from.trades.min_size_filter; break;
        case Field::TradesPrintDecimals: to.trades.print_decimals = from.trades.print_decimals; break;
        case Field::TradesMinSizeKeepGap: to.trades.min_size_keep_gap = from.trades.min_size_keep_gap; break;
        case Field::TradesMinValueLabel: to.trades.min_value_label = from.trades.min_value_label; break;
        case Field::TradesGroupingInterval: to.trades.grouping_interval = from.trades.grouping_interval; break;
        case Field::ClusterTimeFrame: to.cluster.time_frame = from.cluster.time_frame; break;
        case Field::ClusterValuesIn: to.cluster.values_in = from.cluster.values_in; break;
        case Field::ClusterHideVolumeBelow: to.cluster.hide_volume_below = from.cluster.hide_volume_below; break;
        case Field::ClusterImbalanceThreshold:
            to.cluster.imbalance_threshold = from.cluster.imbalance_threshold;
            break;
        case Field::ClusterImbalanceMinVolume:
            to.cluster.imbalance_min_volume = from.cluster.imbalance_min_volume;
            break;
        case Field::ClusterStackedMinLength: to.cluster.stacked_min_length = from.cluster.stacked_min_length; break;
    }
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
