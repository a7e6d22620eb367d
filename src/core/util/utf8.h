// src/core/util/utf8.h
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quelt_core::util {

// Strict UTF-8 throughout: no overlong forms, no surrogates, nothing past
// U+10FFFF. One table serves the codecs, the log and the platform layer, so a
// text one of them accepts is never refused by another.

// Length of the valid sequence starting at bytes[i], or 0 when the bytes there
// do not begin one. `i` must be inside `bytes`.
[[nodiscard]] std::size_t utf8_sequence_length(std::string_view bytes, std::size_t i);

[[nodiscard]] bool is_valid_utf8(std::string_view bytes);

// The bytes as text with each invalid sequence replaced by U+FFFD, so a
// name that arrived as raw bytes can still be quoted in an error message.
[[nodiscard]] std::string lossy_utf8(std::string_view bytes);

}  // namespace quelt_core::util
