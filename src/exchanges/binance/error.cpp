#include "exchanges/binance/error.h"

#include <string_view>

#include "exchange_core/secret_mask.h"

namespace binance {

namespace {

template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};

std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

}  // namespace

std::string BinanceError::to_string() const {
    return std::visit(Overloaded{
                          [](const HttpClient& e) { return e.source.to_string(); },
                          [](const Url& e) { return e.message; },
                          [](const WsConnection& e) { return e.source.to_string(); },
                          [](const TimeSync& e) { return e.source.to_string(); },
                          [](const Binance& e) { return "Binance Error: " + e.message; },
                          [](const UserDataStreamExpired&) { return std::string("User data stream expired"); },
                      },
                      kind);
}

std::string BinanceError::debug_string() const {
    return std::visit(Overloaded{
                          [](const HttpClient& e) { return "HttpClient(" + e.source.debug_string() + ")"; },
                          [](const Url& e) { return "Url(" + quoted(e.message) + ")"; },
                          [](const WsConnection& e) { return "WsConnection(" + e.source.debug_string() + ")"; },
                          [](const TimeSync& e) { return "TimeSync(" + e.source.debug_string() + ")"; },
                          [](const Binance& e) { return "Binance(" + quoted(e.message) + ")"; },
                          [](const UserDataStreamExpired&) { return std::string("UserDataStreamExpired"); },
                      },
                      kind);
}

BinanceError binance_api_error(long long code, std::string_view msg) {
    return {BinanceError::Binance{std::to_string(code) + ". Msg: " + std::string(msg)}};
}

BinanceError binance_ws_error(exchange_core::ws::WsClientError error) {
    return {BinanceError::WsConnection{std::move(error)}};
}

BinanceError binance_undecodable_frame(std::string reason, std::string_view frame) {
    return binance_ws_error(
        {exchange_core::ws::WsClientError::Deserialization{std::move(reason), exchange_core::mask_secrets(frame)}});
}

}  // namespace binance
