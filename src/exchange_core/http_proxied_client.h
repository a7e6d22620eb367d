#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "core/codec/json_document.h"
#include "core/codec/json_reader.h"
#include "exchange_core/http_body_preview.h"
#include "exchange_core/http_client.h"
#include "exchange_core/http_client_error.h"
#include "exchange_core/proxy_provider.h"

namespace exchange_core {

// The REST client every venue client holds: it asks its provider for the
// proxy before every request and keeps the client it built for that
// proxy, so pooled connections survive as long as the proxy stays the same.
// Shared by any number of tasks sending at once.
class ProxiedHttpClient {
public:
    ProxiedHttpClient(std::shared_ptr<const HttpClient> base, std::shared_ptr<ProxyProvider> provider,
                      std::optional<ProxyEndpoint> cached_proxy_key, std::shared_ptr<const HttpClient> cached_client);

    const std::shared_ptr<ProxyProvider>& provider() const { return provider_; }

    // The client to use now; a changed endpoint (any of its fields: a new
    // password must take effect) builds a new one. A failed build leaves the
    // cache as it was.
    [[nodiscard]] std::expected<std::shared_ptr<const HttpClient>, HttpTransportError> current_client();

private:
    std::shared_ptr<const HttpClient> base_;
    std::shared_ptr<ProxyProvider> provider_;
    std::shared_mutex lock_;
    std::optional<ProxyEndpoint> cached_proxy_key_;
    std::shared_ptr<const HttpClient> cached_client_;
};

// Asks the provider once and builds the first client; fails when that
// client cannot be built.
[[nodiscard]] std::expected<std::shared_ptr<ProxiedHttpClient>, HttpTransportError> new_proxied_http_client(
    std::shared_ptr<const HttpClient> base, std::shared_ptr<ProxyProvider> provider);

// The same over a FixedProxyProvider holding `endpoint` (none: direct).
[[nodiscard]] std::expected<std::shared_ptr<ProxiedHttpClient>, HttpTransportError> new_fixed_proxy_http_client(
    std::shared_ptr<const HttpClient> base, std::optional<ProxyEndpoint> endpoint);

[[nodiscard]] std::expected<std::shared_ptr<const HttpClient>, HttpTransportError> current_http_client(
    ProxiedHttpClient& client);

// A decoded JSON body. The document points into the text it owns, so the
// object may move freely.
class JsonBody {
public:
    [[nodiscard]] static quelt_core::codec::DecodeResult<JsonBody> parse(std::uint16_t status, std::string text);

    std::uint16_t status() const { return status_; }
    std::string_view text() const { return *text_; }
    const quelt_core::codec::JsonDocument& document() const { return document_; }

private:
    JsonBody(std::uint16_t status, std::unique_ptr<const std::string> text, quelt_core::codec::JsonDocument document)
        : status_(status), text_(std::move(text)), document_(std::move(document)) {}

    std::uint16_t status_ = 0;
    std::unique_ptr<const std::string> text_;
    quelt_core::codec::JsonDocument document_;
};

// Sends one request and returns the raw answer, whatever its status. A
// failure to connect or a time-out is reported to the provider first.
[[nodiscard]] boost::asio::awaitable<std::expected<HttpResponse, HttpClientError>> http_fetch(
    std::shared_ptr<ProxiedHttpClient> client, HttpRequest request);

// An answer whose body could not be read as the expected value: an error
// status shows as HttpError, a success status as ParseError.
[[nodiscard]] HttpClientError http_undecodable_response(const HttpResponse& response, std::string error_text);

// Sends one request and decodes its body as one JSON document, whatever
// the status: venues send their own error envelopes with 4xx statuses.
[[nodiscard]] boost::asio::awaitable<std::expected<JsonBody, HttpClientError>> http_send_request(
    std::shared_ptr<ProxiedHttpClient> client, HttpRequest request);

// The same, read straight into a described wire record under the JSON
// reader's rules.
template <class T>
[[nodiscard]] boost::asio::awaitable<std::expected<T, HttpClientError>> http_send_request_as(
    std::shared_ptr<ProxiedHttpClient> client, HttpRequest request) {
    auto response = co_await http_fetch(std::move(client), std::move(request));
    if (!response) co_return std::unexpected(std::move(response.error()));
    auto value = quelt_core::codec::from_json<T>(response->body);
    if (!value) co_return std::unexpected(http_undecodable_response(*response, value.error().to_string()));
    co_return std::move(*value);
}

}  // namespace exchange_core
