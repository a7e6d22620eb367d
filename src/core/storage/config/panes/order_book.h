// src/core/storage/config/panes/order_book.h
#pragma once

// The order-book defaults of the settings file: the record every order-book
// pane starts from, its sections, and the complete per-venue replacements it
// carries. The live book reads the same records (core/order_book brings the
// names into its namespace), so a setting exists once.

#include <array>
#include <chrono>
#include <concepts>
#include <cstdint>
#include <expected>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include <boost/describe/class.hpp>
#include <boost/mp11/algorithm.hpp>

#include "core/codec/error.h"
#include "core/codec/reader.h"
#include "core/codec/record.h"
#include "core/codec/record_codec.h"
#include "core/codec/writer.h"
#include "core/codec/yaml_writer.h"
#include "core/exchanges/types/exchange.h"
#include "core/exchanges/types/time_frame.h"
#include "core/exchanges/types/currency_type.h"
#include "core/storage/config/pane_enums.h"
#include "core/storage/config/settings_enums.h"
#include "core/storage/config/panes/venue_overrides.h"
#include "core/storage/config/settings_sub_records.h"
#include "core/util/decimal.h"

namespace quelt_core::storage::config {

using exchanges::types::CurrencyType;

// A span stored as its whole seconds. Read back only within what a
// millisecond clock can hold, so code that converts it cannot overflow.
struct SecondsSpan : std::chrono::seconds {
    static constexpr std::int64_t max_seconds = 9'223'372'036'854'775;

    using duration::duration;
    // Implicit, so the span converts like the duration it is.
    constexpr SecondsSpan(std::chrono::seconds d) : duration(d) {}
};

// A span stored as its whole milliseconds. The one count with no opposite
// (the most negative) is refused, so negating a read span is always safe.
struct MillisecondsSpan : std::chrono::milliseconds {
    using duration::duration;
    // Implicit, so the span converts like the duration it is.
    constexpr MillisecondsSpan(std::chrono::milliseconds d) : duration(d) {}
};

// How small prices are written on the ladder.
struct NumberFormat {
    // 0.000014 written as (4)14: the count of leading zeros in parentheses.
    bool compact_small_prices = true;

    friend bool operator==(const NumberFormat&, const NumberFormat&) = default;
};
BOOST_DESCRIBE_STRUCT(NumberFormat, (), (compact_small_prices))
struct NumberFormatRules {
    static constexpr bool all_defaults = true;
};
NumberFormatRules codec_rules(const NumberFormat*);

// The prints tape of the order-book pane.
struct OrderBookTradesConfig {
    // Most prints the window keeps.
    std::uint32_t visible = 50;
    // Same-side trades closer than this to the newest print merge into it;
    // zero or less keeps every trade apart.
    MillisecondsSpan grouping_interval{std::chrono::milliseconds{200}};
    // A merge moves the print's time to the merged trade, so a steady
    // stream of fills keeps growing one print.
    bool extend_grouping = true;
    // Prints below this volume are left out of the prints column.
    util::Decimal min_size_filter;
    // Prints from this volume on keep their gap in the column.
    util::Decimal min_size_keep_gap;
    // Prints from this volume on show their label.
    util::Decimal min_value_label;
    CurrencyType values_in = CurrencyType::Quote;
    // Decimals of print labels below 1,000.
    std::uint32_t print_decimals = 0;

    friend bool operator==(const OrderBookTradesConfig&, const OrderBookTradesConfig&) = default;
};
BOOST_DESCRIBE_STRUCT(OrderBookTradesConfig, (),
                      (visible, grouping_interval, extend_grouping, min_size_filter, min_size_keep_gap,
                       min_value_label, values_in, print_decimals))
struct OrderBookTradesConfigRules {
    static constexpr std::string_view stored_name = "Trades";
    static constexpr std::array defaulted{std::string_view{"print_decimals"}};
};
OrderBookTradesConfigRules codec_rules(const OrderBookTradesConfig*);

// The units orders and positions are entered in.
struct OrderBookTradingConfig {
    CurrencyType order_values_in = CurrencyType::Quote;
    CurrencyType position_values_in = CurrencyType::Quote;
    bool hotkey_order_volume_limited = false;

    friend bool operator==(const OrderBookTradingConfig&, const OrderBookTradingConfig&) = default;
};
BOOST_DESCRIBE_STRUCT(OrderBookTradingConfig, (), (order_values_in, position_values_in, hotkey_order_volume_limited))
struct OrderBookTradingConfigRules {
    static constexpr std::string_view stored_name = "Trading";
};
OrderBookTradingConfigRules codec_rules(const OrderBookTradingConfig*);

// The size and weight of each text of the order-book pane.
struct Fonts {
    Font order_book{12, false};
    Font total_placed_orders{12, false};
    Font scale{16, false};
    Font ping{12, false};
    Font position{14, false};
    Font volume_presets{14, false};
    Font trade_print{28, false};
    Font trade_print_value{12, false};
    Font trade_print_max{48, false};

    friend bool operator==(const Fonts&, const Fonts&) = default;
};
BOOST_DESCRIBE_STRUCT(Fonts, (),
                      (order_book, total_placed_orders, scale, ping, position, volume_presets, trade_print,
                       trade_print_value, trade_print_max))
struct FontsRules {
    static constexpr std::array defaulted{std::string_view{"trade_print_value"}, std::string_view{"trade_print_max"}};
};
FontsRules codec_rules(const Fonts*);

// The working-volume presets of the order-book pane.
struct VolumePresetsConfig {
    CurrencyType values_in = CurrencyType::Quote;
    std::uint64_t presets = 5;
    VolumesQuote quote;

    friend bool operator==(const VolumePresetsConfig&, const VolumePresetsConfig&) = default;
};
BOOST_DESCRIBE_STRUCT(VolumePresetsConfig, (), (values_in, presets, quote))
struct VolumePresetsConfigRules {
    // The pane's own two-field presets record shares the stored name.
    static constexpr std::string_view stored_name = "Volumes";
};
VolumePresetsConfigRules codec_rules(const VolumePresetsConfig*);

// How the ladder is drawn. The member initialisers are the section's
// default as a whole (no `display` key at all); a present section fills a
// missing key from DisplayKeyDefaults below, which differs in four keys.
struct OrderBookDisplayConfig {
    std::uint32_t volume_column_width = 70;
    std::uint32_t price_right_space_width = 0;
    NumberFormat number_format;
    std::uint32_t volume_decimals = 0;
    bool cancel_button_on_left = true;
    std::uint32_t intermediate_levels_multiplier = 10;
    std::uint32_t main_levels_multiplier = 50;
    bool bold_main_levels = true;
    bool cumulative_volume = true;
    bool compact_volumes = true;
    bool conditional_show_volume = true;
    bool conditional_show_percent = true;
    UserOrderTextAlign user_order_text_align = UserOrderTextAlign::Center;
    bool conditional_orders_enabled = true;
    // Volume bars scaled to the visible levels; off: a full bar is
    // `manual_volume_fill`.
    bool auto_volume_fill = true;
    util::Decimal manual_volume_fill{100};
    util::Decimal large_volume_1;
    bool large_volume_1_alert = false;
    util::Decimal large_volume_2;
    bool large_volume_2_alert = false;
    // Percent of the middle price within which a large level raises an
    // alert; zero: no limit.
    util::Decimal large_volume_alert_max_distance{10};
    // The large-trade alert: a trade whose notional (quote currency) reaches
    // the threshold queues an alert while this is on.
    bool large_print_alert = false;
    util::Decimal large_print_min_size{100000};
    bool show_connection_label = false;
    bool show_funding = true;

    friend bool operator==(const OrderBookDisplayConfig&, const OrderBookDisplayConfig&) = default;
};
BOOST_DESCRIBE_STRUCT(OrderBookDisplayConfig, (),
                      (volume_column_width, price_right_space_width, number_format, volume_decimals,
                       cancel_button_on_left, intermediate_levels_multiplier, main_levels_multiplier,
                       bold_main_levels, cumulative_volume, compact_volumes, conditional_show_volume,
                       conditional_show_percent, user_order_text_align, conditional_orders_enabled,
                       auto_volume_fill, manual_volume_fill, large_volume_1, large_volume_1_alert, large_volume_2,
                       large_volume_2_alert, large_volume_alert_max_distance, large_print_alert,
                       large_print_min_size, show_connection_label, show_funding))
struct OrderBookDisplayConfigRules {
    static constexpr std::string_view stored_name = "Display";
    static constexpr bool all_defaults = true;
    // Files from before the rename still say balance_decimals.
    static constexpr std::array aliases{codec::FieldAlias{"balance_decimals", "volume_decimals"}};
};
OrderBookDisplayConfigRules codec_rules(const OrderBookDisplayConfig*);

// What a present display section puts in for a key it lacks: a section
// written before the grid levels, the cumulative ruler and compact volumes
// existed keeps them off instead of switching them on behind the user.
struct DisplayKeyDefaults : OrderBookDisplayConfig {
    constexpr DisplayKeyDefaults() {
        intermediate_levels_multiplier = 0;
        main_levels_multiplier = 0;
        cumulative_volume = false;
        compact_volumes = false;
    }
};
BOOST_DESCRIBE_STRUCT(DisplayKeyDefaults, (OrderBookDisplayConfig), ())
OrderBookDisplayConfigRules codec_rules(const DisplayKeyDefaults*);

// The footprint cells drawn inside the order-book pane.
struct ClusterConfig {
    std::uint64_t tick_step = 10;
    std::uint64_t history_bars = 1000;
    exchanges::types::TimeFrame time_frame{exchanges::types::TimeUnit::Minute, 1};
    // How many times one side's volume must exceed the other's.
    util::Decimal imbalance_threshold{3};
    util::Decimal imbalance_min_volume;
    std::uint64_t stacked_min_length = 3;
    CurrencyType values_in = CurrencyType::Quote;
    // Cells below this keep their fill but hide their numbers.
    util::Decimal hide_volume_below;
    std::uint32_t bar_width = 44;
    std::uint32_t pane_width = 44;
    std::uint32_t font_size = 13;
    bool default_enabled = false;
    RenderMode default_render_mode = RenderMode::BidPlusAsk;

    friend bool operator==(const ClusterConfig&, const ClusterConfig&) = default;
};
BOOST_DESCRIBE_STRUCT(ClusterConfig, (),
                      (tick_step, history_bars, time_frame, imbalance_threshold, imbalance_min_volume,
                       stacked_min_length, values_in, hide_volume_below, bar_width, pane_width, font_size,
                       default_enabled, default_render_mode))
struct ClusterConfigRules {
    static constexpr std::string_view stored_name = "Cluster";
    static constexpr std::array defaulted{std::string_view{"hide_volume_below"}, std::string_view{"bar_width"},
                                          std::string_view{"pane_width"},         std::string_view{"font_size"},
                                          std::string_view{"default_enabled"},
                                          std::string_view{"default_render_mode"}};
};
ClusterConfigRules codec_rules(const ClusterConfig*);

struct OrderBookConfig;

// Complete records that replace the defaults for one venue.
using ExchangeOverrides = std::map<exchanges::types::ExchangeName, OrderBookConfig>;

// The settings every order-book pane starts from. A default-constructed
// record is the default of the whole section.
struct OrderBookConfig {
    // Price rows drawn in total, split evenly around the middle.
    std::uint64_t max_depth = 300;
    // Levels moved per mouse-wheel notch.
    std::uint32_t scroll_step = 4;
    // The ladder re-centres when the middle comes within this many rows of
    // the edge of the visible rows.
    std::uint32_t auto_center_threshold = 5;
    // With automatic volume bars, the fraction of the visible row volumes
    // that a full bar reaches: 1.0 is the largest.
    util::Decimal max_volume_percentile = *util::Decimal::from_scaled(10, 1);
    // A zoomed-out grid (10 ticks a row or more) drops the decimals its rows
    // no longer need.
    bool dynamic_price_rescale = true;
    bool show_arbitrage = true;
    bool show_sml = true;
    util::Decimal sml_threshold_pct{20};
    // A filled smart-level entry gets a stop-market order at the pane's
    // stop-loss percentage.
    bool sml_auto_sl = false;
    SmlOrderType sml_order_type = SmlOrderType::Limit;
    CurrencyType values_in = CurrencyType::Quote;
    SecondsSpan show_ping_duration{std::chrono::seconds{60}};
    OrderBookTradesConfig trades;
    OrderBookTradingConfig trading;
    bool instant_order_display = true;
    Fonts fonts;
    VolumePresetsConfig volume_presets;
    OrderBookDisplayConfig display;
    ClusterConfig cluster;
    ExchangeOverrides exchange_overrides;

    friend bool operator==(const OrderBookConfig&, const OrderBookConfig&) = default;
};
BOOST_DESCRIBE_STRUCT(OrderBookConfig, (),
                      (max_depth, scroll_step, auto_center_threshold, max_volume_percentile, dynamic_price_rescale,
                       show_arbitrage, show_sml, sml_threshold_pct, sml_auto_sl, sml_order_type, values_in,
                       show_ping_duration, trades, trading, instant_order_display, fonts, volume_presets, display,
                       cluster, exchange_overrides))
struct OrderBookConfigRules {
    static constexpr std::string_view stored_name = "OrderBook";
    static constexpr std::array defaulted{
        std::string_view{"show_arbitrage"}, std::string_view{"show_sml"},      std::string_view{"sml_threshold_pct"},
        std::string_view{"sml_auto_sl"},    std::string_view{"sml_order_type"}, std::string_view{"display"},
        std::string_view{"cluster"},        std::string_view{"exchange_overrides"}};
};
OrderBookConfigRules codec_rules(const OrderBookConfig*);

// The default of the whole section, with no venue overrides.
[[nodiscard]] OrderBookConfig default_order_book_config();

// Writes the record as the mapping under a key the caller has written.
[[nodiscard]] codec::EncodeResult<void> serialize_order_book_config_yaml(codec::YamlWriter& w,
                                                                        const OrderBookConfig& config);

}  // namespace quelt_core::storage::config

template <>
struct quelt_core::codec::Codec<quelt_core::storage::config::SecondsSpan> {
    using Span = quelt_core::storage::config::SecondsSpan;

    template <Writer W>
    static void write(W& w, const Span& value) {
        w.write_int(static_cast<std::int64_t>(value.count()), 64);
    }

    template <Reader R>
    static DecodeResult<void> read(R& r, Span& out) {
        auto seconds = r.read_i64("i64");
        if (!seconds) return std::unexpected(std::move(seconds.error()));
        if (*seconds > Span::max_seconds || *seconds < -Span::max_seconds) {
            const auto found = *seconds < 0 ? Found::signed_integer(*seconds)
                                            : Found::unsigned_integer(static_cast<std::uint64_t>(*seconds));
            return std::unexpected(
                r.locate(DecodeError::invalid_value(found, "a span of at most 9223372036854775 seconds")));
        }
        out = Span{std::chrono::seconds{*seconds}};
        return {};
    }
};

template <>
struct quelt_core::codec::Codec<quelt_core::storage::config::MillisecondsSpan> {
    using Span = quelt_core::storage::config::MillisecondsSpan;

    template <Writer W>
    static void write(W& w, const Span& value) {
        w.write_int(static_cast<std::int64_t>(value.count()), 64);
    }

    template <Reader R>
    static DecodeResult<void> read(R& r, Span& out) {
        auto millis = r.read_i64("i64");
        if (!millis) return std::unexpected(std::move(millis.error()));
        if (*millis == std::numeric_limits<std::int64_t>::min())
            return std::unexpected(r.locate(DecodeError::invalid_value(
                Found::signed_integer(*millis), "a span of at most 9223372036854775807 milliseconds")));
        out = Span{std::chrono::milliseconds{*millis}};
        return {};
    }
};

// A present section fills its missing keys with the keys' own defaults.
template <>
struct quelt_core::codec::Codec<quelt_core::storage::config::OrderBookDisplayConfig> {
    using Display = quelt_core::storage::config::OrderBookDisplayConfig;

    template <Reader R>
    static DecodeResult<void> read(R& r, Display& out) {
        quelt_core::storage::config::DisplayKeyDefaults read_value;
        if (auto ok = generic_read(r, read_value); !ok) return ok;
        out = static_cast<const Display&>(read_value);
        return {};
    }
};

template <>
struct quelt_core::codec::Codec<quelt_core::storage::config::ExchangeOverrides> {
    template <Reader R>
    static DecodeResult<void> read(R& r, quelt_core::storage::config::ExchangeOverrides& out) {
        return quelt_core::storage::config::read_venue_overrides(r, out);
    }
};

template <>
struct quelt_core::codec::Codec<quelt_core::storage::config::OrderBookConfig> {
    template <Writer W>
    static void write(W& w, const quelt_core::storage::config::OrderBookConfig& value) {
        quelt_core::storage::config::write_without_empty_overrides(w, value);
    }
};

QUELT_DECLARE_RECORD_CODEC(quelt_core::storage::config::OrderBookConfig, any)
