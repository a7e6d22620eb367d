#include "exchange_core/http_proxied_client.h"

#include <mutex>

#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace exchange_core {

ProxiedHttpClient::ProxiedHttpClient(std::shared_ptr<const HttpClient> base, std::shared_ptr<ProxyProvider> provider,
                                     std::optional<ProxyEndpoint> cached_proxy_key,
                                     std::shared_ptr<const HttpClient> cached_client)
    : base_(std::move(base)),
      provider_(std::move(provider)),
      cached_proxy_key_(std::move(cached_proxy_key)),
      cached_client_(std::move(cached_client)) {}

std::expected<std::shared_ptr<const HttpClient>, HttpTransportError> ProxiedHttpClient::current_client() {
    // The provider takes its own locks: it is asked outside ours.
    const std::optional<ProxyEndpoint> key = provider_->current_stream_proxy();
    {
        std::shared_lock read(lock_);
        if (key == cached_proxy_key_) return cached_client_;
    }
    std::unique_lock write(lock_);
    // Callers that saw the same change at once build one client, not one each.
    if (key == cached_proxy_key_) return cached_client_;
    auto built = build_proxied_http_client(base_, key);
    if (!built) return std::unexpected(std::move(built.error()));
    cached_proxy_key_ = key;
    cached_client_ = *built;
    return std::move(*built);
}

std::expected<std::shared_ptr<ProxiedHttpClient>, HttpTransportError> new_proxied_http_client(
    std::shared_ptr<const HttpClient> base, std::shared_ptr<ProxyProvider> provider) {
    std::optional<ProxyEndpoint> endpoint = provider->current_stream_proxy();
    auto first = build_proxied_http_client(base, endpoint);
    if (!first) return std::unexpected(std::move(first.error()));
    return std::make_shared<ProxiedHttpClient>(std::move(base), std::move(provider), std::move(endpoint),
                                               std::move(*first));
}

std::expected<std::shared_ptr<ProxiedHttpClient>, HttpTransportError> new_fixed_proxy_http_client(
    std::shared_ptr<const HttpClient> base, std::optional<ProxyEndpoint> endpoint) {
    return new_proxied_http_client(std::move(base), std::make_shared<FixedProxyProvider>(std::move(endpoint)));
}

std::expected<std::shared_ptr<const HttpClient>, HttpTransportError> current_http_client(ProxiedHttpClient& client) {
    return client.current_client();
}

quelt_core::codec::DecodeResult<JsonBody> JsonBody::parse(std::uint16_t status, std::string text) {
    auto owned = std::make_unique<const std::string>(std::move(text));
    auto document = quelt_core::codec::JsonDocument::parse(*owned);
    if (!document) return std::unexpected(std::move(document.error()));
    return JsonBody(status, std::move(owned), std::move(*document));
}

HttpClientError http_undecodable_response(const HttpResponse& response, std::string error_text) {
    if (response.status < 200 || response.status > 299)
        return HttpClientError{HttpClientError::HttpError{response.status, format_http_body_preview(response.body)}};
    return HttpClientError{
        HttpClientError::ParseError{std::move(error_text), format_http_body_preview(response.body)}};
}

boost::asio::awaitable<std::expected<HttpResponse, HttpClientError>> http_fetch(std::shared_ptr<ProxiedHttpClient> client,
                                                                               HttpRequest request) {
    auto current = client->current_client();
    if (!current) co_return std::unexpected(HttpClientError{HttpClientError::Transport{std::move(current.error())}});
    auto sent = co_await (*current)->send(std::move(request));
    if (!sent) {
        if (sent.error().is_connect_or_timeout()) client->provider()->mark_proxy_failed();
        co_return std::unexpected(HttpClientError{HttpClientError::Transport{std::move(sent.error())}});
    }
    co_return std::move(*sent);
}

boost::asio::awaitable<std::expected<JsonBody, HttpClientError>> http_send_request(
    std::shared_ptr<ProxiedHttpClient> client, HttpRequest request) {
    auto response = co_await http_fetch(std::move(client), std::move(request));
    if (!response) co_return std::unexpected(std::move(response.error()));
    auto body = JsonBody::parse(response->status, response->body);
    if (!body) co_return std::unexpected(http_undecodable_response(*response, body.error().to_string()));
    co_return std::move(*body);
}

}  // namespace exchange_core
