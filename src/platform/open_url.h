// src/platform/open_url.h
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

// Handing a link to the browser and a folder to the file browser. A link can
// come from outside (a venue's text, a server's answer), so only web and file
// links are handed on: another scheme could start any handler registered on
// the desktop.
namespace quelt_platform {

struct OpenError {
    enum class Kind { invalid_url, refused_scheme, launch };
    Kind kind = Kind::invalid_url;
    std::string detail;

    std::string to_string() const;
};

// Accepts "http://host...", "https://host..." and "file:///path" (scheme in
// any case) without blanks or control characters.
[[nodiscard]] std::expected<void, OpenError> validate_url(std::string_view url);

// "file://" and the absolute path, every byte outside the unreserved set and
// "/" percent-encoded.
[[nodiscard]] std::string file_url(const std::filesystem::path& path);

// Opens a validated link with the desktop's handler; returns once the handler
// was started.
[[nodiscard]] std::expected<void, OpenError> open_url(std::string_view url);

// Opens a folder in the file browser. The caller makes sure it exists.
[[nodiscard]] std::expected<void, OpenError> open_folder(const std::filesystem::path& folder);

}  // namespace quelt_platform
