#include "core/exchanges/types/ws/stream_tags.h"

#include <cstddef>
#include <vector>

namespace quelt_core::exchanges::types::ws {
namespace {

bool is_continuation_byte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Byte offsets where each code point starts.
std::vector<std::size_t> code_point_starts(std::string_view text) {
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!is_continuation_byte(text[i])) starts.push_back(i);
    return starts;
}

void add_proxy(StreamTags& tags, const std::optional<StreamProxy>& proxy) {
    if (proxy) tags.emplace("proxy", proxy_tag_value(*proxy));
}

}  // namespace

std::string proxy_display_address(std::string_view address) {
    const auto scheme_end = address.find("://");
    if (scheme_end == std::string_view::npos) return std::string(address);
    const auto authority_start = scheme_end + 3;
    const auto authority_end = address.find_first_of("/?#", authority_start);
    const auto authority = address.substr(authority_start, authority_end == std::string_view::npos
                                                               ? std::string_view::npos
                                                               : authority_end - authority_start);
    const auto at = authority.rfind('@');
    if (at == std::string_view::npos) return std::string(address);
    std::string shown(address.substr(0, authority_start));
    shown += address.substr(authority_start + at + 1);
    return shown;
}

std::string proxy_tag_value(const StreamProxy& proxy) {
    std::string value = proxy.scheme == StreamProxyScheme::Socks5 ? "SOCKS5 " : "HTTP ";
    value += proxy_display_address(proxy.address);
    return value;
}

StreamTags stream_tags_symbol(std::string_view symbol) {
    return StreamTags{{"symbol", std::string(symbol)}};
}

StreamTags stream_tags_symbol_proxy(std::string_view symbol,
                                    const std::optional<StreamProxy>& proxy) {
    auto tags = stream_tags_symbol(symbol);
    add_proxy(tags, proxy);
    return tags;
}

StreamTags stream_tags_proxy(const std::optional<StreamProxy>& proxy) {
    StreamTags tags;
    add_proxy(tags, proxy);
    return tags;
}

StreamTags stream_tags_api_key(std::string_view api_key) {
    return StreamTags{{"api_key", mask_api_key(api_key)}};
}

StreamTags stream_tags_api_key_proxy(std::string_view api_key,
                                     const std::optional<StreamProxy>& proxy) {
    auto tags = stream_tags_api_key(api_key);
    add_proxy(tags, proxy);
    return tags;
}

StreamTags stream_tags_symbol_interval_proxy(std::string_view symbol, std::string_view interval,
                                             const std::optional<StreamProxy>& proxy) {
    auto tags = stream_tags_symbol(symbol);
    tags.emplace("interval", std::string(interval));
    add_proxy(tags, proxy);
    return tags;
}

StreamTags stream_tags_symbol_tf(std::string_view symbol, std::string_view tf) {
    auto tags = stream_tags_symbol(symbol);
    tags.emplace("tf", std::string(tf));
    return tags;
}

StreamTags stream_tags_portfolio(std::string_view portfolio) {
    return StreamTags{{"portfolio", std::string(portfolio)}};
}

std::string mask_api_key(std::string_view key) {
    const auto starts = code_point_starts(key);
    if (starts.size() <= 10) return "***";
    std::string masked(key.substr(0, starts[4]));
    masked += "...";
    masked += key.substr(starts[starts.size() - 4]);
    return masked;
}

std::string account_stream_label(std::string_view exchange_display, std::string_view api_key,
                                 const std::optional<StreamProxy>& proxy) {
    std::string label(exchange_display);
    label += ", API: ";
    label += mask_api_key(api_key);
    if (proxy) {
        label += ", proxy: ";
        label += proxy_display_address(proxy->address);
    }
    return label;
}

}  // namespace quelt_core::exchanges::types::ws
