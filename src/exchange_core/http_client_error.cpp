#include "exchange_core/http_client_error.h"

#include <boost/beast/http/status.hpp>
#include <fmt/format.h>

#include "core/codec/debug_text.h"

namespace exchange_core {

namespace {

std::string_view kind_name(HttpTransportError::Kind kind) {
    switch (kind) {
        case HttpTransportError::Kind::Builder: return "Builder";
        case HttpTransportError::Kind::Connect: return "Connect";
        case HttpTransportError::Kind::Timeout: return "Timeout";
        case HttpTransportError::Kind::Request: return "Request";
    }
    return "Request";
}

std::string quoted(std::string_view text) {
    std::string out;
    quelt_core::codec::append_debug_string(out, text);
    return out;
}

template <class... F>
struct Overload : F... {
    using F::operator()...;
};

}  // namespace

std::string_view http_reason_phrase(std::uint16_t status) {
    const auto phrase = boost::beast::http::obsolete_reason(static_cast<boost::beast::http::status>(status));
    const std::string_view text(phrase.data(), phrase.size());
    return text.starts_with('<') ? std::string_view{} : text;
}

std::string HttpTransportError::to_string() const {
    const std::string where = url.empty() ? std::string() : fmt::format(" ({})", url);
    switch (kind) {
        case Kind::Builder: return fmt::format("builder error{}: {}", where, message);
        case Kind::Connect: return fmt::format("error connecting{}: {}", where, message);
        case Kind::Timeout: return fmt::format("operation timed out{}: {}", where, message);
        case Kind::Request: return fmt::format("error sending request{}: {}", where, message);
    }
    return message;
}

std::string HttpTransportError::debug_string() const {
    return fmt::format("HttpTransportError {{ kind: {}, url: {}, message: {} }}", kind_name(kind), quoted(url),
                       quoted(message));
}

std::string HttpClientError::to_string() const {
    return std::visit(
        Overload{
            [](const Transport& e) { return "HTTP request failed: " + e.source.to_string(); },
            [](const HttpError& e) {
                const auto reason = http_reason_phrase(e.status);
                const std::string status =
                    reason.empty() ? std::to_string(e.status) : fmt::format("{} {}", e.status, reason);
                return fmt::format("HTTP {} error. Response: {}", status, e.body);
            },
            [](const ParseError& e) { return "Failed to parse JSON response. Response: " + e.response; },
        },
        kind);
}

std::string HttpClientError::debug_string() const {
    return std::visit(
        Overload{
            [](const Transport& e) { return "Transport(" + e.source.debug_string() + ")"; },
            [](const HttpError& e) {
                return fmt::format("HttpError {{ status: {}, body: {} }}", e.status, quoted(e.body));
            },
            [](const ParseError& e) {
                return fmt::format("ParseError {{ error: {}, response: {} }}", quoted(e.error),
                                   quoted(e.response));
            },
        },
        kind);
}

std::string fmt_debug_http_client_error(const HttpClientError& error) { return error.debug_string(); }

}  // namespace exchange_core
