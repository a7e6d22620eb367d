// src/core/codec/utf8.h
#pragma once

#include <string>
#include <string_view>

namespace quelt_core::codec {

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
[[nodiscard]] bool is_valid_utf8(std::string_view bytes);

// The bytes as text with each invalid sequence replaced by U+FFFD, so a
// name that arrived as raw bytes can still be quoted in an error message.
[[nodiscard]] std::string lossy_utf8(std::string_view bytes);

}  // namespace quelt_core::codec
