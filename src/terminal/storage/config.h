// src/terminal/storage/config.h
#pragma once

// The settings file "config/general.yaml" and the hotkeys file beside it,
// as start-up loads them.

#include <string_view>

#include "core/storage/config/config_root.h"

namespace quelt_terminal::storage {

inline constexpr std::string_view config_file_path = "config/general.yaml";
inline constexpr std::string_view hotkeys_file_path = "config/hotkeys.yaml";

using Config = quelt_core::storage::config::Config;
using PanesConfig = quelt_core::storage::config::PanesConfig;

// Loads the settings by the load-or-default rule, settles what the program
// holds to whatever the file said, and writes the settings back in the
// current form, so keys this version does not know are gone from the file
// ("Failed to save config" when that fails). A settings file none of whose
// keys is a section of the record (another file's content) is set aside like
// an undecodable one. A file that could not be read at all, or whose copy
// could not be moved aside, is never overwritten. Then the same for the
// hotkeys ("Failed to save hotkeys"), which end up in the returned record;
// hotkeys of a layout older than hotkeys_version give way to the defaults.
// Never fails.
[[nodiscard]] Config load_config_and_hotkeys();

}  // namespace quelt_terminal::storage
