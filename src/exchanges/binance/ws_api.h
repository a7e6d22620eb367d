#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/describe/class.hpp>
#include <boost/json/value.hpp>

#include "core/codec/json_document.h"
#include "core/codec/json_text.h"
#include "exchanges/binance/error.h"

namespace binance {

// An account's key pair. The secret only ever keys the HMAC; neither is
// printed whole anywhere (debug_string masks both).
struct BinanceCredentials {
    std::string api_key;
    std::string api_secret;

    std::string debug_string() const;
};

// The venue's time in milliseconds since the Unix epoch, read at the moment
// of signing (the local clock corrected by the measured offset).
using VenueClock = std::function<std::int64_t()>;

// The venue clock of a client's time synchronisation; the clock shares it.
[[nodiscard]] VenueClock binance_time_sync_clock(std::shared_ptr<const exchange_core::time_sync::TimeSync> sync);

enum class BinanceWsApiMethod : std::uint8_t {
    SubscribeSignature,
    UserDataStreamPing,
    Ping,
    OrderPlace,
    OrderCancel,
    OpenOrdersCancelAll,
};

[[nodiscard]] std::string_view binance_ws_api_method_name(BinanceWsApiMethod method);

// Parameters keep ascending key order, so the wire form and the signed
// payload list them alike.
using BinanceWsApiParams = std::map<std::string, boost::json::value, std::less<>>;

// One request over the websocket API; its id comes back on the reply.
struct BinanceWsApiRequest {
    std::string id;
    BinanceWsApiMethod method = BinanceWsApiMethod::Ping;
    BinanceWsApiParams params;
};

// Compact JSON: {"id":…,"method":…,"params":{…}}.
[[nodiscard]] std::string binance_ws_api_request_json(const BinanceWsApiRequest& request);

// A fresh random version-4 UUID, lower-case and hyphenated.
[[nodiscard]] std::string binance_new_request_id();

struct BinanceWsApiSignature {
    std::string api_key;
    std::int64_t timestamp = 0;
    std::string signature;  // lower-case hex HMAC-SHA256
};

// Signs the parameters plus "apiKey" and "timestamp", sorted by key, each as
// key=value (texts bare, numbers in JSON form, booleans true/false, anything
// else empty), joined with "&".
[[nodiscard]] BinanceWsApiSignature binance_ws_api_signature_payload(const BinanceWsApiParams& params,
                                                                     const BinanceCredentials& credentials,
                                                                     std::int64_t timestamp_ms);

// The parameters with "apiKey", "signature" and "timestamp" added; the
// request's own parameters stay.
[[nodiscard]] BinanceWsApiParams binance_ws_api_add_auth_params(BinanceWsApiParams params, std::string_view api_key,
                                                                std::string_view signature, std::int64_t timestamp);

// Signs `request` in place with the venue time `timestamp_ms`.
void binance_ws_api_sign(BinanceWsApiRequest& request, const BinanceCredentials& credentials,
                         std::int64_t timestamp_ms);

// The futures listen-key keep-alive: a fresh id, "userDataStream.ping" and
// the single parameter "apiKey".
[[nodiscard]] BinanceWsApiRequest binance_ws_api_request_with_id(std::string_view api_key);

// One frame of a websocket-API connection: a described wire record.
struct BinanceWsApiErrorBody {
    std::int64_t code = 0;
    std::string msg;
};
BOOST_DESCRIBE_STRUCT(BinanceWsApiErrorBody, (), (code, msg))

struct BinanceWsApiResponse {
    std::optional<std::string> id;
    std::int64_t status = 0;
    // Kept as its text: which record it is depends on the request it answers.
    std::optional<quelt_core::codec::JsonText> result;
    std::optional<BinanceWsApiErrorBody> error;
};
BOOST_DESCRIBE_STRUCT(BinanceWsApiResponse, (), (id, status, result, error))

// The reader's failure text for anything that is no reply.
inline constexpr std::string_view binance_ws_api_response_mismatch =
    "data did not match any variant of untagged enum PrivatePayloadWrapper";

// A reply, or the mismatch text above for any frame of another shape;
// a text that is no JSON gives the codec's syntax error.
[[nodiscard]] std::expected<BinanceWsApiResponse, std::string> read_binance_ws_api_response(
    const quelt_core::codec::JsonDocument& frame);
[[nodiscard]] std::expected<BinanceWsApiResponse, std::string> parse_binance_ws_api_response(std::string_view text);

enum class BinanceOrderStatus : std::uint8_t { New, Filled, PartiallyFilled, Canceled, Other };

// From the JSON of its text, or of the numbers 0 to 3; anything else is Other.
[[nodiscard]] BinanceOrderStatus read_binance_order_status(std::string_view json);

// The fields of an order reply's payload that its consumer settles with.
struct BinanceOrderPayload {
    std::string symbol;
    std::string order_id;  // decimal text
    BinanceOrderStatus status = BinanceOrderStatus::Other;
};

// From a reply's result; the order id comes as a number.
[[nodiscard]] std::expected<BinanceOrderPayload, std::string> read_binance_order_payload(
    const quelt_core::codec::JsonText& result);

}  // namespace binance
