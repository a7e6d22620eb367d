// src/core/storage/config/bundle_writer.h
#pragma once

// The "config" section of an exported settings bundle: the user's general
// settings, pane defaults, visibility switches and sounds, every key in the
// records' declaration order whatever order the user's file had, so two
// exports of the same settings are the same text.

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/codec/error.h"
#include "core/codec/yaml_writer.h"
#include "core/storage/config/config_root.h"
#include "core/storage/config/general.h"
#include "core/storage/config/local_api.h"
#include "core/storage/config/settings_sub_records.h"
#include "core/storage/config/sounds.h"

namespace quelt_core::storage::config {

// The section's value: "null" for an absent config, else the mapping
// general, panes, visibility, sounds; each pane section is written by its
// record's own writer, in the pane defaults' declaration order. Stops at
// the first writer error.
[[nodiscard]] codec::EncodeResult<void> serialize_bundle_config_yaml(codec::YamlWriter& w,
                                                                     const std::optional<Config>& config);

// Small writers shared with the other writers of the settings tree; each
// writes its key and then the value into the open mapping.
[[nodiscard]] codec::EncodeResult<void> serialize_language_yaml(codec::YamlWriter& w, Language language);
[[nodiscard]] codec::EncodeResult<void> serialize_tick_rate_yaml(codec::YamlWriter& w, TickRate rate);
[[nodiscard]] codec::EncodeResult<void> serialize_millisecond_digits_yaml(codec::YamlWriter& w, std::uint8_t digits);
[[nodiscard]] codec::EncodeResult<void> serialize_local_api_config_yaml(codec::YamlWriter& w,
                                                                        const LocalApiConfig& config);
[[nodiscard]] codec::EncodeResult<void> serialize_sound_event_yaml(codec::YamlWriter& w, std::string_view key,
                                                                   const SoundEvent& event);
[[nodiscard]] codec::EncodeResult<void> serialize_font_yaml(codec::YamlWriter& w, std::string_view key,
                                                            const Font& font);

}  // namespace quelt_core::storage::config
