#include "exchanges/binance/http.h"

#include <boost/json/parse.hpp>

namespace binance {

namespace json = boost::json;

boost::asio::awaitable<std::expected<json::value, BinanceError>> binance_http_execute(
    std::shared_ptr<exchange_core::ProxiedHttpClient> client, exchange_core::HttpRequest request) {
    auto response = co_await exchange_core::http_fetch(std::move(client), std::move(request));
    if (!response) co_return std::unexpected(BinanceError{BinanceError::HttpClient{std::move(response.error())}});
    boost::system::error_code ec;
    auto body = json::parse(response->body, ec);
    if (ec)
        co_return std::unexpected(
            BinanceError{BinanceError::HttpClient{exchange_core::http_undecodable_response(*response, ec.message())}});
    if (const auto* object = body.if_object()) {
        const auto* code = object->if_contains("code");
        const auto* msg = object->if_contains("msg");
        // Successful answers never carry both; a refusal always does.
        if (code && msg && code->is_int64() && msg->is_string() && code->get_int64() != 200)
            co_return std::unexpected(binance_api_error(code->get_int64(), msg->get_string()));
    }
    co_return body;
}

std::expected<BinanceListenKey, std::string> read_binance_listen_key(std::string_view body) {
    boost::system::error_code ec;
    const auto value = json::parse(body, ec);
    if (ec) return std::unexpected(ec.message());
    const json::value* key = nullptr;
    if (const auto* object = value.if_object()) key = object->if_contains("listenKey");
    else if (const auto* array = value.if_array(); array && !array->empty()) key = &array->front();
    if (!key) return std::unexpected(std::string("missing field `listenKey`"));
    if (!key->is_string()) return std::unexpected(std::string("invalid type: expected a string for `listenKey`"));
    return BinanceListenKey{std::string(key->get_string())};
}

boost::asio::awaitable<std::expected<BinanceListenKey, BinanceError>> binance_futures_listen_key(
    std::shared_ptr<exchange_core::ProxiedHttpClient> client, std::string rest_base, std::string api_key) {
    exchange_core::HttpRequest request;
    request.method = exchange_core::HttpMethod::Post;
    request.url = std::move(rest_base) + "/fapi/v1/listenKey";
    request.headers.emplace_back("X-MBX-APIKEY", std::move(api_key));
    auto response = co_await exchange_core::http_fetch(std::move(client), std::move(request));
    if (!response) co_return std::unexpected(BinanceError{BinanceError::HttpClient{std::move(response.error())}});
    auto key = read_binance_listen_key(response->body);
    if (!key)
        co_return std::unexpected(
            BinanceError{BinanceError::HttpClient{exchange_core::http_undecodable_response(*response, key.error())}});
    co_return std::move(*key);
}

}  // namespace binance
