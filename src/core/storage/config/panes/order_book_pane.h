// src/core/storage/config/panes/order_book_pane.h
#pragma once

// The saved order-book pane: its market and account, its zoom and volume
// buttons, its footprint, arbitrage and smart-level values, and the
// order-book settings it overrides for itself. Overrides are kept as a full
// record of values plus the list of names actually overridden, so a pane
// can switch an override off and on again without losing the value.

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <boost/describe/class.hpp>
#include <boost/describe/enum.hpp>

#include "core/codec/record.h"
#include "core/codec/record_codec.h"
#include "core/exchanges/types/exchange.h"
#include "core/exchanges/types/symbol_pair.h"
#include "core/exchanges/types/time_frame.h"
#include "core/exchanges/types/value_or_range.h"
#include "core/exchanges/types/volumes.h"
#include "core/storage/config/linked_panes.h"
#include "core/storage/config/pane_enums.h"
#include "core/storage/config/panes/order_book.h"
#include "core/storage/config/settings_enums.h"
#include "core/util/decimal.h"

namespace quelt_core::storage::config {

// The cluster settings a pane may override: the six that change what a
// cell counts, not how wide it is drawn.
struct ClusterFieldOverrides {
    exchanges::types::TimeFrame time_frame{exchanges::types::TimeUnit::Minute, 1};
    CurrencyType values_in = CurrencyType::Quote;
    util::Decimal hide_volume_below;
    util::Decimal imbalance_threshold{3};
    util::Decimal imbalance_min_volume;
    std::uint64_t stacked_min_length = 3;

    friend bool operator==(const ClusterFieldOverrides&, const ClusterFieldOverrides&) = default;
};
BOOST_DESCRIBE_STRUCT(ClusterFieldOverrides, (),
                      (time_frame, values_in, hide_volume_below, imbalance_threshold, imbalance_min_volume,
                       stacked_min_length))
struct ClusterFieldOverridesRules {
    static constexpr bool all_defaults = true;
};
ClusterFieldOverridesRules codec_rules(const ClusterFieldOverrides*);

// A value for every setting a pane may override. The zero scalars are not
// settings anyone would choose: they only stand in until the pane lists the
// name, and an unlisted value is never applied.
struct OrderBookFieldOverrides {
    std::uint64_t max_depth = 0;
    std::uint32_t scroll_step = 0;
    std::uint32_t auto_center_threshold = 0;
    CurrencyType values_in = CurrencyType::Quote;
    bool dynamic_price_rescale = false;
    OrderBookTradingConfig trading;
    OrderBookTradesConfig trades;
    // A present section fills its missing keys from the keys' own defaults,
    // an absent one is the section's default as a whole.
    OrderBookDisplayConfig display;
    ClusterFieldOverrides cluster;

    friend bool operator==(const OrderBookFieldOverrides&, const OrderBookFieldOverrides&) = default;
};
BOOST_DESCRIBE_STRUCT(OrderBookFieldOverrides, (),
                      (max_depth, scroll_step, auto_center_threshold, values_in, dynamic_price_rescale, trading,
                       trades, display, cluster))
struct OrderBookFieldOverridesRules {
    static constexpr bool all_defaults = true;
};
OrderBookFieldOverridesRules codec_rules(const OrderBookFieldOverrides*);

// The names a pane lists in `overridden_fields`; the position is the code.
// Variants are only ever appended.
enum class OrderBookOverrideField : std::uint8_t {
    MaxDepth,
    ScrollStep,
    AutoCenterThreshold,
    ValuesIn,
    DynamicPriceRescale,
    TradingOrderValuesIn,
    TradingPositionValuesIn,
    DisplayCompactSmallPrices,
    // Moving the cancel button moves the space right of the price with it.
    DisplayCancelButtonOnLeft,
    DisplayVolumeDecimals,
    DisplayIntermediateLevelsMultiplier,
    DisplayMainLevelsMultiplier,
    DisplayBoldMainLevels,
    DisplayShowFunding,
    DisplayCompactVolumes,
    DisplayCumulativeVolume,
    DisplayConditionalShowVolume,
    DisplayConditionalShowPercent,
    DisplayUserOrderTextAlign,
    DisplayAutoVolumeFill,
    DisplayManualVolumeFill,
    DisplayLargeVolume1,
    DisplayLargeVolume1Alert,
    DisplayLargeVolume2,
    DisplayLargeVolume2Alert,
    DisplayLargeVolumeAlertDistance,
    DisplayLargePrintAlert,
    DisplayLargePrintMinSize,
    TradesValuesIn,
    TradesVisible,
    TradesMinSizeFilter,
    TradesPrintDecimals,
    TradesMinSizeKeepGap,
    TradesMinValueLabel,
    TradesGroupingInterval,
    ClusterTimeFrame,
    ClusterValuesIn,
    ClusterHideVolumeBelow,
    ClusterImbalanceThreshold,
    ClusterImbalanceMinVolume,
    ClusterStackedMinLength,
};
BOOST_DESCRIBE_ENUM(OrderBookOverrideField, MaxDepth, ScrollStep, AutoCenterThreshold, ValuesIn, DynamicPriceRescale,
                    TradingOrderValuesIn, TradingPositionValuesIn, DisplayCompactSmallPrices,
                    DisplayCancelButtonOnLeft, DisplayVolumeDecimals, DisplayIntermediateLevelsMultiplier,
                    DisplayMainLevelsMultiplier, DisplayBoldMainLevels, DisplayShowFunding, DisplayCompactVolumes,
                    DisplayCumulativeVolume, DisplayConditionalShowVolume, DisplayConditionalShowPercent,
                    DisplayUserOrderTextAlign, DisplayAutoVolumeFill, DisplayManualVolumeFill, DisplayLargeVolume1,
                    DisplayLargeVolume1Alert, DisplayLargeVolume2, DisplayLargeVolume2Alert,
                    DisplayLargeVolumeAlertDistance, DisplayLargePrintAlert, DisplayLargePrintMinSize,
                    TradesValuesIn, TradesVisible, TradesMinSizeFilter, TradesPrintDecimals, TradesMinSizeKeepGap,
                    TradesMinValueLabel, TradesGroupingInterval, ClusterTimeFrame, ClusterValuesIn,
                    ClusterHideVolumeBelow, ClusterImbalanceThreshold, ClusterImbalanceMinVolume,
                    ClusterStackedMinLength)

// The override a stored name stands for: exact bytes, with case; none for
// any other text.
[[nodiscard]] std::optional<OrderBookOverrideField> order_book_override_field_from_name(std::string_view name);
[[nodiscard]] std::string_view order_book_override_field_name(OrderBookOverrideField field);

// One saved order-book pane with a market.
struct OrderBookPane {
    exchanges::types::Exchange exchange;
    // The account the pane trades with; none: view only.
    std::optional<std::string> api_key;
    exchanges::types::SymbolPair symbol_pair;
    // The ladder's price grouping.
    std::uint64_t scale = 0;
    exchanges::types::Volumes volumes_base;
    exchanges::types::Volumes volumes_quote;
    bool cluster_enabled = false;
    RenderMode cluster_render_mode = RenderMode::BidPlusAsk;
    std::optional<util::Decimal> cluster_volume_fill;
    // The widget offers groups 1 to 9; any stored number is kept.
    std::optional<std::uint8_t> arbitrage_group;
    std::optional<ArbitrageDirection> arbitrage_direction;
    exchanges::types::ValueOrRange sml_volume{exchanges::types::value_or_range::Single{}};
    std::optional<util::Decimal> sml_threshold_pct;
    // None switches the smart-level stop-loss off for this pane.
    std::optional<util::Decimal> sml_sl_pct;
    std::optional<util::Decimal> volume_fill;
    // Kept as texts: a name this version does not know survives a save and
    // is only skipped when the pane is built.
    std::vector<std::string> overridden_fields;
    std::optional<OrderBookFieldOverrides> field_overrides;

    friend bool operator==(const OrderBookPane&, const OrderBookPane&) = default;
};
BOOST_DESCRIBE_STRUCT(OrderBookPane, (),
                      (exchange, api_key, symbol_pair, scale, volumes_base, volumes_quote, cluster_enabled,
                       cluster_render_mode, cluster_volume_fill, arbitrage_group, arbitrage_direction, sml_volume,
                       sml_threshold_pct, sml_sl_pct, volume_fill, overridden_fields, field_overrides))
// api_key has no default: a mapping without it reads as no account, but a
// positional form must still hold its element.
struct OrderBookPaneRules {
    static constexpr std::array defaulted{
        std::string_view{"cluster_enabled"},     std::string_view{"cluster_render_mode"},
        std::string_view{"cluster_volume_fill"}, std::string_view{"arbitrage_group"},
        std::string_view{"arbitrage_direction"}, std::string_view{"sml_volume"},
        std::string_view{"sml_threshold_pct"},   std::string_view{"sml_sl_pct"},
        std::string_view{"volume_fill"},         std::string_view{"overridden_fields"},
        std::string_view{"field_overrides"}};
};
OrderBookPaneRules codec_rules(const OrderBookPane*);

namespace order_book_pane_state {
struct OrderBook {
    static constexpr auto variant_kind = codec::VariantKind::newtype;
    OrderBookPane pane;
    friend bool operator==(const OrderBook&, const OrderBook&) = default;
};
BOOST_DESCRIBE_STRUCT(OrderBook, (), (pane))

struct EmptyLinked {
    static constexpr auto variant_kind = codec::VariantKind::newtype;
    OrderBookEmptyLinkedPane pane;
    friend bool operator==(const EmptyLinked&, const EmptyLinked&) = default;
};
BOOST_DESCRIBE_STRUCT(EmptyLinked, (), (pane))
}  // namespace order_book_pane_state

// An order-book pane's content: a pane with its market, or one waiting for
// a linked pane to give it one.
struct OrderBookPaneState : std::variant<order_book_pane_state::OrderBook, order_book_pane_state::EmptyLinked> {
    using variant::variant;
};

// The settings a pane is built with, and the overrides that made them
// differ from its venue's settings.
struct EffectiveOrderBookSettings {
    OrderBookConfig settings;
    std::set<OrderBookOverrideField> overridden;
};

// The venue's settings (its entry in `defaults.exchange_overrides`, else
// `defaults`), then each listed override in list order when the pane holds
// override values, then the pane's manual volume fill, which wins over any
// override of the two fill settings. A listed name this version does not
// know is skipped with the warning "Unknown order book override field,
// skipped".
[[nodiscard]] EffectiveOrderBookSettings effective_order_book_settings(const OrderBookConfig& defaults,
                                                                       const OrderBookPaneState& pane);

}  // namespace quelt_core::storage::config

QUELT_DECLARE_RECORD_CODEC(quelt_core::storage::config::OrderBookPane, any)
