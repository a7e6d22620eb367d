// src/platform/system.h
#pragma once

#include <expected>
#include <filesystem>
#include <string>

// Facts about the machine and the running program.
namespace quelt_platform {

struct SystemError {
    std::string message;
    std::string to_string() const { return message; }
};

// The machine's unique identifier as the system keeps it (trimmed), or why it
// cannot be read.
[[nodiscard]] std::expected<std::string, SystemError> machine_id();
// The same, read from a given file.
[[nodiscard]] std::expected<std::string, SystemError> read_machine_id(const std::filesystem::path& file);

// The running program's own file.
[[nodiscard]] std::expected<std::filesystem::path, SystemError> executable_path();

// The folder for temporary files: $TMPDIR when set, else "/tmp".
std::filesystem::path temp_dir();

}  // namespace quelt_platform
