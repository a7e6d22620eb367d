// src/platform/data_dir.h
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Where the program keeps its files. Every function asks the environment
// anew, so a test points the whole program at a temporary folder by setting
// the variables before the call.
namespace quelt_platform {

// The product's folder inside the roaming application-data folder.
inline constexpr std::string_view product_folder_name = "Quelt Terminal";
// The folder of the former product name, moved into place once at start.
inline constexpr std::string_view legacy_product_folder_name = "Gloamtide";

// The path an environment variable names. An unset or empty variable counts
// as absent; a relative one too, because the base-directory convention tells
// programs to ignore it.
std::optional<std::filesystem::path> absolute_env_path(const char* name);

// The user's roaming application-data folder ($XDG_DATA_HOME, else
// ~/.local/share); none when the environment names neither.
std::optional<std::filesystem::path> roaming_app_data_dir();

// The roaming folder joined with the product folder, or "." when there is no
// roaming folder. Never fails. An override, when set, wins.
std::filesystem::path app_data_dir();

// Points app_data_dir at `folder` for the rest of the process; none goes
// back to the environment. Start-up sets it to the legacy folder when that
// folder could not be moved, so the run keeps the user's data.
void set_app_data_dir_override(std::optional<std::filesystem::path> folder);

// An absolute path unchanged; any other joined to the data folder.
std::filesystem::path resolve_data_path(const std::filesystem::path& stored);

// The data folder's "sounds" folder as text (bytes that are not UTF-8
// become U+FFFD), fixed at the first call for the life of the process.
const std::string& sounds_folder_path();

// The one-time move of the former product's folder to the data folder.
struct LegacyMigration {
    enum class Outcome { not_attempted, moved, failed };
    Outcome outcome = Outcome::not_attempted;
    std::filesystem::path path;  // the data folder, when moved
    std::string error;           // the system's text, when failed
};

// Renames the legacy folder to the data folder when only the legacy one
// exists; an existing data folder is never replaced and the two are never
// merged. Logs nothing: it runs before logging exists.
LegacyMigration migrate_legacy_data_dir();

// Bytes of a path as UTF-8 text, invalid sequences replaced.
std::string path_to_text(const std::filesystem::path& path);

}  // namespace quelt_platform
