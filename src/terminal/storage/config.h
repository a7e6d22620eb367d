// src/terminal/storage/config.h
#pragma once

// The settings file "config/general.yaml" as start-up reads it, and the
// hotkeys file beside it. This record holds the sections start-up, boot and
// construction read (general, sounds, and of the panes only whether the
// user's quote volumes are kept); keys it does not know are skipped, so a
// fuller file still reads.

#include <boost/describe/class.hpp>

#include "core/storage/config/general.h"
#include "core/storage/config/sounds.h"

namespace quelt_terminal::storage {

inline constexpr std::string_view config_file_path = "config/general.yaml";
inline constexpr std::string_view hotkeys_file_path = "config/hotkeys.yaml";

struct VolumesQuoteSettings {
    bool persist_user_values = false;
    friend bool operator==(const VolumesQuoteSettings&, const VolumesQuoteSettings&) = default;
};
BOOST_DESCRIBE_STRUCT(VolumesQuoteSettings, (), (persist_user_values))

struct VolumePresetsSettings {
    VolumesQuoteSettings quote;
    friend bool operator==(const VolumePresetsSettings&, const VolumePresetsSettings&) = default;
};
BOOST_DESCRIBE_STRUCT(VolumePresetsSettings, (), (quote))

struct OrderBookSettings {
    VolumePresetsSettings volume_presets;
    friend bool operator==(const OrderBookSettings&, const OrderBookSettings&) = default;
};
BOOST_DESCRIBE_STRUCT(OrderBookSettings, (), (volume_presets))

struct PanesConfig {
    OrderBookSettings order_book;
    friend bool operator==(const PanesConfig&, const PanesConfig&) = default;
};
BOOST_DESCRIBE_STRUCT(PanesConfig, (), (order_book))

struct Config {
    quelt_core::storage::config::General general;
    PanesConfig panes;
    quelt_core::storage::config::SoundsConfig sounds;
    friend bool operator==(const Config&, const Config&) = default;
};
BOOST_DESCRIBE_STRUCT(Config, (), (general, panes, sounds))

struct AllDefaultsRules {
    static constexpr bool all_defaults = true;
};
AllDefaultsRules codec_rules(const VolumesQuoteSettings*);
AllDefaultsRules codec_rules(const VolumePresetsSettings*);
AllDefaultsRules codec_rules(const OrderBookSettings*);
AllDefaultsRules codec_rules(const PanesConfig*);
AllDefaultsRules codec_rules(const Config*);

// Loads both files by the load-or-default rule and writes the hotkeys back
// in their current form ("Failed to save hotkeys" when that fails). The
// settings file is written only when it was missing or set aside: this
// record does not hold every section, and writing it over a readable file
// would drop the sections it does not know. Never fails.
[[nodiscard]] Config load_config_and_hotkeys();

}  // namespace quelt_terminal::storage
