#include "exchanges/binance/http.h"

#include <array>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include <boost/describe/class.hpp>

#include "core/codec/json_reader.h"

namespace binance {

namespace codec = quelt_core::codec;

namespace wire {

// What a refusal carries; an answer missing either is no refusal.
struct Refusal {
    std::optional<std::int64_t> code;
    std::optional<std::string> msg;
};
BOOST_DESCRIBE_STRUCT(Refusal, (), (code, msg))

struct ListenKeyObject {
    std::string listen_key;
};
BOOST_DESCRIBE_STRUCT(ListenKeyObject, (), (listen_key))
struct ListenKeyObjectRules {
    static constexpr std::array rename{codec::FieldRename{"listen_key", "listenKey"}};
};
ListenKeyObjectRules codec_rules(const ListenKeyObject*);

struct ListenKeyList {
    static constexpr auto variant_kind = codec::VariantKind::newtype;
    std::vector<std::string> keys;
};
BOOST_DESCRIBE_STRUCT(ListenKeyList, (), (keys))

// {"listenKey": "…"}, or a list holding the key first. The list is tried
// first: a record also reads from a list of its fields.
struct ListenKeyAnswer : std::variant<ListenKeyList, ListenKeyObject> {
    using variant::variant;
};
struct ListenKeyAnswerRules {
    static constexpr bool untagged = true;
};
ListenKeyAnswerRules codec_rules(const ListenKeyAnswer*);

}  // namespace wire

boost::asio::awaitable<std::expected<std::string, BinanceError>> binance_http_execute(
    std::shared_ptr<exchange_core::ProxiedHttpClient> client, exchange_core::HttpRequest request) {
    auto response = co_await exchange_core::http_fetch(std::move(client), std::move(request));
    if (!response) co_return std::unexpected(BinanceError{BinanceError::HttpClient{std::move(response.error())}});
    auto body = codec::JsonDocument::parse(response->body);
    if (!body)
        co_return std::unexpected(BinanceError{
            BinanceError::HttpClient{exchange_core::http_undecodable_response(*response, body.error().to_string())}});
    // Successful answers never carry both; a refusal always does.
    if (body->root().kind == codec::JsonKind::Object) {
        const auto refusal = codec::read_json<wire::Refusal>(*body);
        if (refusal && refusal->code && refusal->msg && *refusal->code != 200)
            co_return std::unexpected(binance_api_error(*refusal->code, *refusal->msg));
    }
    co_return std::move(response->body);
}

std::expected<BinanceListenKey, std::string> read_binance_listen_key(std::string_view body) {
    auto answer = codec::from_json<wire::ListenKeyAnswer>(body);
    if (!answer) return std::unexpected(answer.error().message_text());
    if (auto* object = std::get_if<wire::ListenKeyObject>(&*answer))
        return BinanceListenKey{std::move(object->listen_key)};
    auto& keys = std::get<wire::ListenKeyList>(*answer).keys;
    if (keys.empty())
        return std::unexpected(codec::DecodeError::missing_field("listenKey", codec::type_name<wire::ListenKeyObject>())
                                   .message_text());
    return BinanceListenKey{std::move(keys.front())};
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
