// src/core/storage/config/config_root.h
#pragma once

// The settings file "config/general.yaml" as one record: general settings,
// the defaults every new pane starts from, the main window's visibility
// switches and the alert sounds. Every key may be missing and takes its
// default; unknown keys are skipped, so a file of a newer version still
// reads (and loses those keys at the next save).

#include <string_view>

#include <boost/describe/class.hpp>

#include "core/codec/record_codec.h"
#include "core/storage/config/general.h"
#include "core/storage/config/hotkeys.h"
#include "core/storage/config/panes/analysis.h"
#include "core/storage/config/panes/chart.h"
#include "core/storage/config/panes/links.h"
#include "core/storage/config/panes/order_book.h"
#include "core/storage/config/panes/watchlist.h"
#include "core/storage/config/settings_sub_records.h"
#include "core/storage/config/sounds.h"
#include "core/storage/config/tables.h"

namespace quelt_core::storage::config {

// The settings new panes of each kind start from, and pane linking.
struct PanesConfig {
    OrderBookConfig order_book;
    ChartConfig chart;
    RecurringOrdersConfig recurring_orders;
    DeviationCaptureConfig deviation_capture;
    TablesConfig tables;
    WatchlistConfig watchlist;
    AnalysisConfig analysis;
    LinksConfig links;

    friend bool operator==(const PanesConfig&, const PanesConfig&) = default;
};
BOOST_DESCRIBE_STRUCT(PanesConfig, (),
                      (order_book, chart, recurring_orders, deviation_capture, tables, watchlist, analysis, links))

struct PanesConfigRules {
    static constexpr std::string_view name = "Panes";
    static constexpr bool all_defaults = true;
};
PanesConfigRules codec_rules(const PanesConfig*);

struct Config {
    General general;
    PanesConfig panes;
    Visibility visibility;
    SoundsConfig sounds;
    // Kept in its own file; left out of the description so no encoding of
    // this record ever carries it, and every read leaves the default here.
    Hotkeys hotkeys;

    friend bool operator==(const Config&, const Config&) = default;
};
BOOST_DESCRIBE_STRUCT(Config, (), (general, panes, visibility, sounds))

struct ConfigRules {
    static constexpr bool all_defaults = true;
};
ConfigRules codec_rules(const Config*);

// Order-book defaults within the ranges the pane can draw and trade with.
// Every venue override then shares the main record's fonts, print decimals,
// volume column width, connection label, arbitrage and smart-level
// settings and the cluster's font and widths (the price spacer too, where
// the cancel button stands on the same side), and is held to the same
// ranges, except its number of volume presets.
void sanitize_order_book_config(OrderBookConfig& config);

// What the program holds to after reading the settings, whatever the file
// said: the fixed number of link groups, and order-book and chart defaults
// within their ranges.
void settle_loaded_config(Config& config);

}  // namespace quelt_core::storage::config

QUELT_DECLARE_RECORD_CODEC(quelt_core::storage::config::Config, yaml)
