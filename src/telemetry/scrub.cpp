// src/telemetry/scrub.cpp
#include "telemetry/scrub.h"

#include <algorithm>

#include "core/util/utf8.h"

namespace telemetry {
namespace {

constexpr std::string_view redacted = "***";
constexpr std::string_view ellipsis = "\xE2\x80\xA6";

bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// What ends the stretch after "://" where user-info may stand. Not '/',
// '?' or '#': a password may hold them. Tabs count as blanks: a line of a
// backtrace is indented with them.
bool ends_url_text(char c) { return c == ' ' || c == '\t' || c == '"' || c == '\''; }

// Where the user-info of `url` (the text after "://") ends: the last '@'
// when a ':' (user:password) comes before it, else the last '@' before any
// '/' (a lone user name); an '@' in a path such as "/users/me@mail" is no
// user-info. npos when there is none.
std::size_t user_info_end(std::string_view url) {
    const auto last_at = url.rfind('@');
    if (last_at == std::string_view::npos) return last_at;
    if (url.substr(0, last_at).find(':') != std::string_view::npos) return last_at;
    return url.substr(0, url.find('/')).rfind('@');
}

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool is_token_char(char c) {
    return is_ascii_letter(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '/' || c == '_';
}

std::string redact_user_info(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    for (;;) {
        const auto scheme_end = text.find("://", pos);
        if (scheme_end == std::string_view::npos) break;
        const auto authority_start = scheme_end + 3;
        out.append(text.substr(pos, authority_start - pos));
        auto url_end = authority_start;
        while (url_end < text.size() && !ends_url_text(text[url_end])) ++url_end;
        const auto at = user_info_end(text.substr(authority_start, url_end - authority_start));
        if (at != std::string_view::npos) {
            out.append(redacted);
            pos = authority_start + at;
        } else {
            pos = authority_start;
        }
    }
    out.append(text.substr(pos));
    return out;
}

std::string redact_long_tokens(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (!is_token_char(text[pos])) {
            out.push_back(text[pos++]);
            continue;
        }
        auto end = pos;
        bool letter = false;
        bool digit = false;
        for (; end < text.size() && is_token_char(text[end]); ++end) {
            letter = letter || is_ascii_letter(text[end]);
            digit = digit || is_ascii_digit(text[end]);
        }
        const auto token = text.substr(pos, end - pos);
        if (token.size() >= min_secret_token_bytes && letter && digit)
            out.append(redacted);
        else
            out.append(token);
        pos = end;
    }
    return out;
}

}  // namespace

std::string valid_utf8(std::string_view text) {
    if (quelt_core::util::is_valid_utf8(text)) return std::string(text);
    return quelt_core::util::lossy_utf8(text);
}

std::string cut_to_bytes(std::string text, std::size_t max_bytes) {
    if (text.size() <= max_bytes) return text;
    auto cut = max_bytes;
    while (cut > 0 && is_continuation_byte(text[cut])) --cut;
    text.resize(cut);
    text.append(ellipsis);
    return text;
}

std::string redact_url_credentials(std::string_view text) { return redact_long_tokens(redact_user_info(text)); }

bool is_sensitive_field_name(std::string_view name) {
    std::string lowered(name);
    std::ranges::transform(lowered, lowered.begin(),
                           [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return std::ranges::any_of(sensitive_words,
                               [&](std::string_view word) { return lowered.find(word) != std::string::npos; });
}

std::map<std::string, std::string> scrub_sensitive_fields(std::map<std::string, std::string> fields) {
    for (auto& [name, value] : fields) {
        if (is_sensitive_field_name(name))
            value = std::string(redacted);
        else
            value = cut_to_bytes(redact_url_credentials(value), max_field_bytes);
    }
    return fields;
}

}  // namespace telemetry
