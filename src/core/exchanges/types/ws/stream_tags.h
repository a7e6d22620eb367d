#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace quelt_core::exchanges::types::ws {

// A stream's descriptive tags, fixed key to owned text, built anew by the
// stream's context whenever they are needed. Only "symbol" and "proxy" reach
// the log; other keys ("interval", "tf", "api_key", "portfolio") are built
// and dropped. An empty map is a valid tag set.
using StreamTags = std::unordered_map<std::string, std::string>;

enum class StreamProxyScheme : std::uint8_t { Http, Socks5 };

// What tags and labels show of the proxy a connection uses. The provider's
// endpoint type lives above this library, so its users hand down this view
// of it (none meaning a direct connection).
struct StreamProxy {
    StreamProxyScheme scheme = StreamProxyScheme::Http;
    // host:port, or a whole proxy URL containing "://".
    std::string address;
};

// The address as tags, labels and notices may show it: a proxy URL's user
// name and password are cut out ("http://u:p@host:1" shows "http://host:1").
[[nodiscard]] std::string proxy_display_address(std::string_view address);

// "HTTP <address>" or "SOCKS5 <address>".
[[nodiscard]] std::string proxy_tag_value(const StreamProxy& proxy);

[[nodiscard]] StreamTags stream_tags_symbol(std::string_view symbol);
// "symbol", and "proxy" when a proxy is in use.
[[nodiscard]] StreamTags stream_tags_symbol_proxy(std::string_view symbol,
                                                  const std::optional<StreamProxy>& proxy);
[[nodiscard]] StreamTags stream_tags_proxy(const std::optional<StreamProxy>& proxy);
// The key goes in masked: the tag is dropped today, but a key text must not
// sit in a map that a later field could print.
[[nodiscard]] StreamTags stream_tags_api_key(std::string_view api_key);
[[nodiscard]] StreamTags stream_tags_api_key_proxy(std::string_view api_key,
                                                   const std::optional<StreamProxy>& proxy);
[[nodiscard]] StreamTags stream_tags_symbol_interval_proxy(std::string_view symbol,
                                                           std::string_view interval,
                                                           const std::optional<StreamProxy>& proxy);
[[nodiscard]] StreamTags stream_tags_symbol_tf(std::string_view symbol, std::string_view tf);
[[nodiscard]] StreamTags stream_tags_portfolio(std::string_view portfolio);

// A key of more than 10 characters shows as its first four characters,
// "..." and its last four; a shorter key, which those eight would all but
// give away, shows as "***". Characters are UTF-8 code points.
[[nodiscard]] std::string mask_api_key(std::string_view key);

// "<exchange>, API: <masked key>", then ", proxy: <address>" when the
// account's connection goes through a proxy at this moment.
[[nodiscard]] std::string account_stream_label(std::string_view exchange_display,
                                               std::string_view api_key,
                                               const std::optional<StreamProxy>& proxy);

}  // namespace quelt_core::exchanges::types::ws
