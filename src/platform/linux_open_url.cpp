// src/platform/linux_open_url.cpp
#include "platform/open_url.h"

#include <SDL.h>

#include <array>
#include <system_error>

namespace quelt_platform {

namespace {

char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool scheme_char(char c, bool first) {
    const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (first) return alpha;
    return alpha || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

bool unreserved(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

}  // namespace

std::string OpenError::to_string() const {
    switch (kind) {
        case Kind::invalid_url: return "invalid link: " + detail;
        case Kind::refused_scheme: return "refused to open a link of scheme '" + detail + "'";
        case Kind::launch: return "failed to open link: " + detail;
    }
    return detail;
}

std::expected<void, OpenError> validate_url(std::string_view url) {
    using Kind = OpenError::Kind;
    for (const char c : url) {
        const auto b = static_cast<unsigned char>(c);
        if (b <= 0x20 || b == 0x7F) return std::unexpected(OpenError{Kind::invalid_url, "blank or control character"});
    }
    const auto colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::unexpected(OpenError{Kind::invalid_url, "no scheme"});
    std::string scheme;
    for (std::size_t i = 0; i < colon; ++i) {
        if (!scheme_char(url[i], i == 0)) return std::unexpected(OpenError{Kind::invalid_url, "no scheme"});
        scheme += ascii_lower(url[i]);
    }
    if (scheme != "http" && scheme != "https" && scheme != "file") {
        return std::unexpected(OpenError{Kind::refused_scheme, scheme});
    }
    const auto rest = url.substr(colon + 1);
    if (!rest.starts_with("//")) return std::unexpected(OpenError{Kind::invalid_url, "no authority"});
    const auto after = rest.substr(2);
    if (scheme == "file") {
        // Only local files: an empty authority followed by an absolute path.
        if (!after.starts_with('/')) return std::unexpected(OpenError{Kind::invalid_url, "file link without a local path"});
        return {};
    }
    const auto host_end = after.find_first_of("/?#");
    if (after.substr(0, host_end).empty()) return std::unexpected(OpenError{Kind::invalid_url, "no host"});
    return {};
}

std::string file_url(const std::filesystem::path& path) {
    std::error_code ec;
    auto absolute = std::filesystem::absolute(path, ec);
    if (ec) absolute = path;
    constexpr std::array<char, 16> hex = {'0', '1', '2', '3', '4', '5', '6', '7',
                                          '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};
    std::string url = "file://";
    const auto normal = absolute.lexically_normal();
    for (const char c : normal.native()) {
        const auto b = static_cast<unsigned char>(c);
        if (unreserved(b) || c == '/') {
            url += c;
        } else {
            url += '%';
            url += hex[b >> 4];
            url += hex[b & 0x0F];
        }
    }
    return url;
}

std::expected<void, OpenError> open_url(std::string_view url) {
    if (auto valid = validate_url(url); !valid) return valid;
    const std::string text(url);
    if (SDL_OpenURL(text.c_str()) != 0) {
        return std::unexpected(OpenError{OpenError::Kind::launch, SDL_GetError()});
    }
    return {};
}

std::expected<void, OpenError> open_folder(const std::filesystem::path& folder) {
    return open_url(file_url(folder));
}

}  // namespace quelt_platform
