#include "exchange_core/secret_mask.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace exchange_core {

namespace {

constexpr std::array secret_names{
    std::string_view{"apikey"},     std::string_view{"api_key"},       std::string_view{"api-key"},
    std::string_view{"key"},        std::string_view{"secret"},        std::string_view{"secretkey"},
    std::string_view{"secret_key"}, std::string_view{"signature"},     std::string_view{"sign"},
    std::string_view{"passphrase"}, std::string_view{"listenkey"},     std::string_view{"token"},
    std::string_view{"password"},   std::string_view{"access_token"},  std::string_view{"accesstoken"},
};

bool is_secret_name(std::string_view name) {
    return std::ranges::any_of(secret_names, [name](std::string_view s) {
        return s.size() == name.size() && std::ranges::equal(s, name, [](char a, char b) {
                   return a == std::tolower(static_cast<unsigned char>(b));
               });
    });
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The index just past the closing quote of the JSON string opening at
// `open`, or npos when it does not close.
std::size_t string_end(std::string_view text, std::size_t open) {
    for (std::size_t i = open + 1; i < text.size(); ++i) {
        if (text[i] == '\\') ++i;
        else if (text[i] == '"') return i + 1;
    }
    return std::string_view::npos;
}

bool is_name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-'; }

}  // namespace

std::string mask_secrets(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '"') {
            const auto end = string_end(text, i);
            if (end == std::string_view::npos) break;
            out.append(text.substr(i, end - i));
            const auto name = text.substr(i + 1, end - i - 2);
            i = end;
            if (!is_secret_name(name)) continue;
            auto j = i;
            while (j < text.size() && is_blank(text[j])) ++j;
            if (j >= text.size() || text[j] != ':') continue;
            ++j;
            while (j < text.size() && is_blank(text[j])) ++j;
            if (j >= text.size() || text[j] != '"') continue;
            const auto value_end = string_end(text, j);
            out.append(text.substr(i, j - i));
            out += "\"***\"";
            i = value_end == std::string_view::npos ? text.size() : value_end;
            continue;
        }
        const bool starts_param = is_name_char(c) && (i == 0 || text[i - 1] == '?' || text[i - 1] == '&');
        if (starts_param) {
            auto j = i;
            while (j < text.size() && is_name_char(text[j])) ++j;
            if (j < text.size() && text[j] == '=' && is_secret_name(text.substr(i, j - i))) {
                out.append(text.substr(i, j + 1 - i));
                out += "***";
                i = j + 1;
                while (i < text.size() && text[i] != '&' && text[i] != '"' && !is_blank(text[i])) ++i;
                continue;
            }
            out.append(text.substr(i, j - i));
            i = j;
            continue;
        }
        out.push_back(c);
        ++i;
    }
    if (i < text.size()) out.append(text.substr(i));
    return out;
}

}  // namespace exchange_core
