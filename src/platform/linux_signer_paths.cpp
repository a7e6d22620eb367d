// src/platform/linux_signer_paths.cpp
#include "platform/signer_paths.h"

#include <mutex>
#include <system_error>
#include <vector>

#include "platform/system.h"

namespace quelt_platform {

namespace {

struct InstallFolder {
    std::once_flag once;
    std::optional<std::filesystem::path> path;
    std::mutex read_mutex;
};

InstallFolder& install_folder() {
    static InstallFolder cell;
    return cell;
}

bool is_regular_file_not_link(const std::filesystem::path& path) {
    std::error_code ec;
    const auto status = std::filesystem::symlink_status(path, ec);
    return !ec && std::filesystem::is_regular_file(status);
}

}  // namespace

bool set_signer_install_folder(std::filesystem::path folder) {
    auto& cell = install_folder();
    bool set = false;
    std::call_once(cell.once, [&] {
        std::lock_guard lock(cell.read_mutex);
        cell.path = std::move(folder);
        set = true;
    });
    return set;
}

std::optional<std::filesystem::path> signer_install_folder() {
    auto& cell = install_folder();
    std::lock_guard lock(cell.read_mutex);
    return cell.path;
}

std::optional<std::filesystem::path> lighter_signer_dll_candidates() {
    std::vector<std::filesystem::path> folders;
    if (auto installed = signer_install_folder()) folders.push_back(*installed);
    if (auto exe = executable_path(); exe && exe->has_parent_path()) folders.push_back(exe->parent_path() / "native");
    std::error_code ec;
    if (auto cwd = std::filesystem::current_path(ec); !ec) folders.push_back(cwd / "native");

    for (const auto& folder : folders) {
        auto candidate = folder / signer_library_file_name;
        if (is_regular_file_not_link(candidate)) return candidate;
    }
    return std::nullopt;
}

}  // namespace quelt_platform
