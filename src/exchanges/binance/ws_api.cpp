#include "exchanges/binance/ws_api.h"

#include <array>

#include <boost/json/object.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "core/exchanges/types/ws/stream_tags.h"

namespace binance {

namespace json = boost::json;

namespace {

std::string hmac_sha256_hex(std::string_view key, std::string_view message) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int size = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest.data(), &size);
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (unsigned int i = 0; i < size; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 0x0F];
    }
    return out;
}

std::string payload_value(const json::value& value) {
    switch (value.kind()) {
        case json::kind::string: return std::string(value.get_string());
        case json::kind::int64:
        case json::kind::uint64:
        case json::kind::double_: return json::serialize(value);
        case json::kind::bool_: return value.get_bool() ? "true" : "false";
        default: return {};
    }
}

json::object params_object(const BinanceWsApiParams& params) {
    json::object out;
    out.reserve(params.size());
    for (const auto& [key, value] : params) out.emplace(key, value);
    return out;
}

std::expected<BinanceWsApiErrorBody, std::string> read_error_body(const json::value& value) {
    const auto* object = value.if_object();
    if (!object) return std::unexpected(std::string(binance_ws_api_response_mismatch));
    const auto* code = object->if_contains("code");
    const auto* msg = object->if_contains("msg");
    if (!code || !msg || !code->is_int64() || !msg->is_string())
        return std::unexpected(std::string(binance_ws_api_response_mismatch));
    return BinanceWsApiErrorBody{code->get_int64(), std::string(msg->get_string())};
}

}  // namespace

std::string BinanceCredentials::debug_string() const {
    return "BinanceCredentials { api_key: " + quelt_core::exchanges::types::ws::mask_api_key(api_key) +
           ", api_secret: *** }";
}

VenueClock binance_time_sync_clock(std::shared_ptr<const exchange_core::time_sync::TimeSync> sync) {
    return [sync = std::move(sync)] { return exchange_core::time_sync::time_sync_now(*sync); };
}

std::string_view binance_ws_api_method_name(BinanceWsApiMethod method) {
    switch (method) {
        case BinanceWsApiMethod::SubscribeSignature: return "userDataStream.subscribe.signature";
        case BinanceWsApiMethod::UserDataStreamPing: return "userDataStream.ping";
        case BinanceWsApiMethod::Ping: return "ping";
        case BinanceWsApiMethod::OrderPlace: return "order.place";
        case BinanceWsApiMethod::OrderCancel: return "order.cancel";
        case BinanceWsApiMethod::OpenOrdersCancelAll: return "openOrders.cancelAll";
    }
    return "ping";
}

std::string binance_ws_api_request_json(const BinanceWsApiRequest& request) {
    json::object frame;
    frame.emplace("id", request.id);
    frame.emplace("method", binance_ws_api_method_name(request.method));
    frame.emplace("params", params_object(request.params));
    return json::serialize(frame);
}

std::string binance_new_request_id() {
    thread_local boost::uuids::random_generator generate;
    return boost::uuids::to_string(generate());
}

BinanceWsApiSignature binance_ws_api_signature_payload(const BinanceWsApiParams& params,
                                                       const BinanceCredentials& credentials,
                                                       std::int64_t timestamp_ms) {
    auto signed_params = params;
    signed_params.insert_or_assign("apiKey", json::value(credentials.api_key));
    signed_params.insert_or_assign("timestamp", json::value(timestamp_ms));
    std::string payload;
    for (const auto& [key, value] : signed_params) {
        if (!payload.empty()) payload += '&';
        payload += key;
        payload += '=';
        payload += payload_value(value);
    }
    return {credentials.api_key, timestamp_ms, hmac_sha256_hex(credentials.api_secret, payload)};
}

BinanceWsApiParams binance_ws_api_add_auth_params(BinanceWsApiParams params, std::string_view api_key,
                                                  std::string_view signature, std::int64_t timestamp) {
    params.insert_or_assign("apiKey", json::value(api_key));
    params.insert_or_assign("signature", json::value(signature));
    params.insert_or_assign("timestamp", json::value(timestamp));
    return params;
}

void binance_ws_api_sign(BinanceWsApiRequest& request, const BinanceCredentials& credentials,
                         std::int64_t timestamp_ms) {
    const auto auth = binance_ws_api_signature_payload(request.params, credentials, timestamp_ms);
    request.params =
        binance_ws_api_add_auth_params(std::move(request.params), auth.api_key, auth.signature, auth.timestamp);
}

BinanceWsApiRequest binance_ws_api_request_with_id(std::string_view api_key) {
    BinanceWsApiRequest request{binance_new_request_id(), BinanceWsApiMethod::UserDataStreamPing, {}};
    request.params.emplace("apiKey", json::value(api_key));
    return request;
}

std::expected<BinanceWsApiResponse, std::string> read_binance_ws_api_response(const json::value& frame) {
    const auto mismatch = [] { return std::unexpected(std::string(binance_ws_api_response_mismatch)); };
    const auto* object = frame.if_object();
    if (!object) return mismatch();
    BinanceWsApiResponse response;
    const auto* status = object->if_contains("status");
    if (!status || !status->is_int64()) return mismatch();
    response.status = status->get_int64();
    if (const auto* id = object->if_contains("id"); id && !id->is_null()) {
        if (!id->is_string()) return mismatch();
        response.id = std::string(id->get_string());
    }
    if (const auto* error = object->if_contains("error"); error && !error->is_null()) {
        auto body = read_error_body(*error);
        if (!body) return std::unexpected(std::move(body.error()));
        response.error = std::move(*body);
    }
    if (const auto* result = object->if_contains("result"); result && !result->is_null()) response.result = *result;
    return response;
}

std::expected<BinanceWsApiResponse, std::string> parse_binance_ws_api_response(std::string_view text) {
    boost::system::error_code ec;
    const auto frame = json::parse(text, ec);
    if (ec) return std::unexpected(ec.message());
    return read_binance_ws_api_response(frame);
}

BinanceOrderStatus read_binance_order_status(const json::value& value) {
    if (const auto* text = value.if_string()) {
        if (*text == "NEW") return BinanceOrderStatus::New;
        if (*text == "FILLED") return BinanceOrderStatus::Filled;
        if (*text == "PARTIALLY_FILLED") return BinanceOrderStatus::PartiallyFilled;
        if (*text == "CANCELED") return BinanceOrderStatus::Canceled;
        return BinanceOrderStatus::Other;
    }
    std::optional<std::uint64_t> number;
    if (value.is_uint64()) number = value.get_uint64();
    if (value.is_int64() && value.get_int64() >= 0) number = static_cast<std::uint64_t>(value.get_int64());
    if (number && *number <= 3) return static_cast<BinanceOrderStatus>(*number);
    return BinanceOrderStatus::Other;
}

std::expected<BinanceOrderPayload, std::string> read_binance_order_payload(const json::value& result) {
    const auto* object = result.if_object();
    if (!object) return std::unexpected(std::string("order payload is not an object"));
    const auto* symbol = object->if_contains("symbol");
    const auto* order_id = object->if_contains("orderId");
    const auto* status = object->if_contains("status");
    if (!symbol || !symbol->is_string()) return std::unexpected(std::string("missing field `symbol`"));
    if (!order_id || !(order_id->is_int64() || order_id->is_uint64()))
        return std::unexpected(std::string("missing field `orderId`"));
    if (!status) return std::unexpected(std::string("missing field `status`"));
    return BinanceOrderPayload{std::string(symbol->get_string()), json::serialize(*order_id),
                               read_binance_order_status(*status)};
}

}  // namespace binance
