// src/platform/linux_system.cpp
#include "platform/system.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

namespace quelt_platform {

std::expected<std::string, SystemError> read_machine_id(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::unexpected(SystemError{"cannot read machine id from " + file.string()});
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    constexpr std::string_view blanks = " \t\r\n\v\f";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return std::unexpected(SystemError{"machine id in " + file.string() + " is empty"});
    const auto last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

std::expected<std::string, SystemError> machine_id() {
    return read_machine_id("/etc/machine-id");
}

std::expected<std::filesystem::path, SystemError> executable_path() {
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::unexpected(SystemError{"cannot read the program's path: " + ec.message()});
    return path;
}

std::filesystem::path temp_dir() {
    const char* tmp = std::getenv("TMPDIR");
    if (tmp && *tmp) return tmp;
    return "/tmp";
}

}  // namespace quelt_platform
