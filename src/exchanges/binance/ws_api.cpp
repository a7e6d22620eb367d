#include "exchanges/binance/ws_api.h"

#include <array>
#include <map>
#include <variant>

#include <boost/json/serialize.hpp>
#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "core/codec/json_reader.h"
#include "core/codec/json_writer.h"
#include "core/exchanges/types/ws/stream_tags.h"
#include "exchanges/binance/wire.h"

namespace binance {

namespace json = boost::json;
namespace codec = quelt_core::codec;

namespace wire {

// A reply is the one form of an untagged type, so a frame of any other
// shape fails with the type's mismatch text rather than a field's.
struct PrivatePayloadWrapper : std::variant<BinanceWsApiResponse> {
    using variant::variant;
};
struct PrivatePayloadWrapperRules {
    static constexpr bool untagged = true;
};
PrivatePayloadWrapperRules codec_rules(const PrivatePayloadWrapper*);

// A request as the venue takes it; each parameter is written as the JSON
// of its value.
struct WsApiRequest {
    std::string_view id;
    std::string_view method;
    std::map<std::string_view, codec::JsonText> params;
};
BOOST_DESCRIBE_STRUCT(WsApiRequest, (), (id, method, params))

struct OrderPayload {
    std::string symbol;
    codec::NumberText order_id;
    BinanceOrderStatus status = BinanceOrderStatus::Other;
};
BOOST_DESCRIBE_STRUCT(OrderPayload, (), (symbol, order_id, status))
struct OrderPayloadRules {
    static constexpr std::array rename{codec::FieldRename{"order_id", "orderId"}};
};
OrderPayloadRules codec_rules(const OrderPayload*);

}  // namespace wire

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
    wire::WsApiRequest frame{request.id, binance_ws_api_method_name(request.method), {}};
    for (const auto& [key, value] : request.params) frame.params.emplace(key, codec::JsonText{json::serialize(value)});
    // Texts the writer refuses (invalid UTF-8) never reach a request: ids
    // and method names are ours, parameter values come written already.
    return codec::to_json(frame).value_or(std::string{});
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

std::expected<BinanceWsApiResponse, std::string> read_binance_ws_api_response(const codec::JsonDocument& frame) {
    auto reply = codec::read_json<wire::PrivatePayloadWrapper>(frame);
    if (!reply) return std::unexpected(reply.error().message_text());
    return std::get<BinanceWsApiResponse>(std::move(*reply));
}

std::expected<BinanceWsApiResponse, std::string> parse_binance_ws_api_response(std::string_view text) {
    auto frame = codec::JsonDocument::parse(text);
    if (!frame) return std::unexpected(frame.error().to_string());
    return read_binance_ws_api_response(*frame);
}

BinanceOrderStatus read_binance_order_status(std::string_view json) {
    return codec::from_json<BinanceOrderStatus>(json).value_or(BinanceOrderStatus::Other);
}

std::expected<BinanceOrderPayload, std::string> read_binance_order_payload(const codec::JsonText& result) {
    auto payload = codec::from_json<wire::OrderPayload>(result.text);
    if (!payload) return std::unexpected(payload.error().message_text());
    return BinanceOrderPayload{std::move(payload->symbol), std::move(payload->order_id.text), payload->status};
}

}  // namespace binance
