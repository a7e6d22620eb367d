// src/platform/linux_data_dir.cpp
#include "platform/data_dir.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include <fcntl.h>

namespace quelt_platform {

namespace {

// An unset or empty variable counts as absent; a relative one too, because
// the base-directory convention tells programs to ignore it.
std::optional<std::filesystem::path> absolute_env_path(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value) return std::nullopt;
    std::filesystem::path path(value);
    if (!path.is_absolute()) return std::nullopt;
    return path;
}

std::size_t utf8_sequence(std::string_view s, std::size_t i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) return 1;
    std::size_t len = 0;
    std::uint32_t cp = 0;
    if ((b & 0xE0) == 0xC0) { len = 2; cp = b & 0x1F; }
    else if ((b & 0xF0) == 0xE0) { len = 3; cp = b & 0x0F; }
    else if ((b & 0xF8) == 0xF0) { len = 4; cp = b & 0x07; }
    else return 0;
    if (i + len > s.size()) return 0;
    for (std::size_t k = 1; k < len; ++k) {
        const auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (c & 0x3F);
    }
    const bool overlong = (len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
    if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

}  // namespace

std::optional<std::filesystem::path> roaming_app_data_dir() {
    if (auto xdg = absolute_env_path("XDG_DATA_HOME")) return xdg;
    if (auto home = absolute_env_path("HOME")) return *home / ".local" / "share";
    return std::nullopt;
}

std::filesystem::path app_data_dir() {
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
        const auto len = utf8_sequence(bytes, i);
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
