// src/core/storage/data/screener_defaults.h
#pragma once

// The screener's saved defaults, "state/screener.ron": the density
// screener's filters and table settings, none until the user saves them.
// Loaded once at start without version checks or repair; a file that does
// not read is set aside and the defaults written in its place.

#include <optional>
#include <string_view>

#include <boost/describe/class.hpp>

#include "core/codec/record_codec.h"
#include "core/storage/config/panes/density_bundle.h"
#include "core/storage/io.h"

namespace quelt_core::storage::data {

inline constexpr std::string_view screener_defaults_path = "state/screener.ron";
inline constexpr std::string_view screener_defaults_label = "Screener defaults";

struct ScreenerDefaults {
    std::optional<config::DensityFiltersBundle> density;

    friend bool operator==(const ScreenerDefaults&, const ScreenerDefaults&) = default;
};
BOOST_DESCRIBE_STRUCT(ScreenerDefaults, (), (density))

// An empty YAML document is the record without density.
struct ScreenerDefaultsRules {
    static constexpr bool all_defaults = true;
    static constexpr bool null_as_empty = true;
};
ScreenerDefaultsRules codec_rules(const ScreenerDefaults*);

// Never fails: a missing or unreadable file gives the default record.
[[nodiscard]] ScreenerDefaults load_screener_defaults();
[[nodiscard]] StorageResult<void> save_screener_defaults(const ScreenerDefaults& defaults);

}  // namespace quelt_core::storage::data

QUELT_DECLARE_RECORD_CODEC(quelt_core::storage::data::ScreenerDefaults, ron)
