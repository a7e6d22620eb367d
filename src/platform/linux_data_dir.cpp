// src/platform/linux_data_dir.cpp
#include "platform/data_dir.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <system_error>

#include <fcntl.h>

#include "core/util/utf8.h"

namespace quelt_platform {

std::optional<std::filesystem::path> absolute_env_path(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value) return std::nullopt;
    std::filesystem::path path(value);
    if (!path.is_absolute()) return std::nullopt;
    return path;
}

std::optional<std::filesystem::path> roaming_app_data_dir() {
    if (auto xdg = absolute_env_path("XDG_DATA_HOME")) return xdg;
    if (auto home = absolute_env_path("HOME")) return *home / ".local" / "share";
    return std::nullopt;
}

namespace {
struct DataDirOverride {
    std::mutex mutex;
    std::optional<std::filesystem::path> folder;
};
DataDirOverride& data_dir_override() {
    static DataDirOverride cell;
    return cell;
}
}  // namespace

void set_app_data_dir_override(std::optional<std::filesystem::path> folder) {
    auto& cell = data_dir_override();
    std::lock_guard lock(cell.mutex);
    cell.folder = std::move(folder);
}

std::filesystem::path app_data_dir() {
    {
        auto& cell = data_dir_override();
        std::lock_guard lock(cell.mutex);
        if (cell.folder) return *cell.folder;
    }
    if (auto roaming = roaming_app_data_dir()) return *roaming / product_folder_name;
    return ".";
}

std::filesystem::path resolve_data_path(const std::filesystem::path& stored) {
    if (stored.is_absolute()) return stored;
    return app_data_dir() / stored;
}

const std::string& sounds_folder_path() {
    static const std::string text = path_to_text(app_data_dir() / "sounds");
    return text;
}

std::string path_to_text(const std::filesystem::path& path) {
    const std::string& bytes = path.native();
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const auto len = quelt_core::util::utf8_sequence_length(bytes, i);
        if (len == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(bytes, i, len);
            i += len;
        }
    }
    return out;
}

LegacyMigration migrate_legacy_data_dir() {
    const auto roaming = roaming_app_data_dir();
    if (!roaming) return {};
    const auto legacy = *roaming / legacy_product_folder_name;
    const auto current = *roaming / product_folder_name;

    std::error_code ec;
    // symlink_status: a dangling link still names something to move.
    if (!std::filesystem::exists(std::filesystem::symlink_status(legacy, ec))) return {};
    ec.clear();
    if (std::filesystem::exists(std::filesystem::symlink_status(current, ec))) return {};

    // A data folder that appears between the check and the rename must not be
    // replaced, so the rename itself refuses an existing target where the
    // file system allows it.
    int rc = ::renameat2(AT_FDCWD, legacy.c_str(), AT_FDCWD, current.c_str(), RENAME_NOREPLACE);
    if (rc != 0 && errno == EINVAL) rc = ::rename(legacy.c_str(), current.c_str());
    if (rc != 0) {
        return {LegacyMigration::Outcome::failed, {}, std::error_code(errno, std::system_category()).message()};
    }
    return {LegacyMigration::Outcome::moved, current, {}};
}

}  // namespace quelt_platform
