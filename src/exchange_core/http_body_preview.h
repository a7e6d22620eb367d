#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace exchange_core {

// Non-JSON bodies are cut here so an HTML error page cannot flood a log
// line or a notice.
inline constexpr std::size_t http_body_preview_limit = 1000;

// A response body as a short readable text for error messages: a JSON
// document re-written indented (two blanks per level, never cut); any other
// body as it stands when short, else its first 1000 bytes (cut back to a
// whole UTF-8 character) and "... (N bytes total)". Invalid UTF-8 is
// replaced, so the text is always valid.
[[nodiscard]] std::string format_http_body_preview(std::string_view body);

}  // namespace exchange_core
