// src/telemetry/scrub.h
#pragma once

#include <array>
#include <cstddef>
#include <map>
#include <string>
#include <string_view>

// What keeps credentials out of telemetry: every text of an event passes
// these before it is queued, so nothing secret-looking is ever spooled or
// sent, whichever code logged it.
namespace telemetry {

inline constexpr std::size_t max_message_bytes = 4000;
inline constexpr std::size_t max_field_bytes = 2000;
inline constexpr std::size_t max_backtrace_bytes = 20000;
// Shorter runs of token characters are ordinary words, numbers and paths.
inline constexpr std::size_t min_secret_token_bytes = 32;

// A field whose lowercased name holds one of these carries a secret.
inline constexpr std::array<std::string_view, 18> sensitive_words = {
    "key",  "secret",   "token", "password", "passwd", "passphrase", "apikey", "authorization", "bearer",
    "signature", "sign", "private", "seed", "mnemonic", "hwid", "cookie", "session", "credential",
};

// The text with every invalid UTF-8 sequence replaced by U+FFFD: log
// values may carry raw bytes, and one such event must not make the whole
// spool file unreadable.
[[nodiscard]] std::string valid_utf8(std::string_view text);

// A text longer than `max_bytes` is cut at the last UTF-8 character
// boundary at or before that byte and gets "…" (three bytes) appended;
// shorter texts come back unchanged.
[[nodiscard]] std::string cut_to_bytes(std::string text, std::size_t max_bytes);

// User information of every URL becomes "***": after "://", up to the
// next blank or quote, the text before the last "@" when it holds a ":",
// else before the last "@" that no "/" precedes (the part from that "@" on
// stays). Then every run of 32 or more letters, digits and
// "+-/_" that holds both a letter and a digit becomes "***".
[[nodiscard]] std::string redact_url_credentials(std::string_view text);

// Whether the name, ASCII letters lowercased, contains a sensitive word.
[[nodiscard]] bool is_sensitive_field_name(std::string_view name);

// Values of sensitive fields become "***"; every other value is redacted
// and cut to `max_field_bytes`. Names stay as written.
[[nodiscard]] std::map<std::string, std::string> scrub_sensitive_fields(std::map<std::string, std::string> fields);

}  // namespace telemetry
