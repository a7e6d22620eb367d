#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace exchange_core {

// A failure below HTTP: building the client or the request, reaching the
// server (through its proxy), TLS, a time limit, or reading the answer.
// `url` is the request's address without its query: venues sign the query,
// and a signature or key must never reach an error text.
struct HttpTransportError {
    enum class Kind : std::uint8_t {
        Builder,  // the request or the client could not be built
        Connect,  // resolving, connecting, the proxy tunnel or the TLS handshake
        Timeout,  // a time limit of the client ran out
        Request,  // writing the request or reading the answer
    };

    Kind kind = Kind::Request;
    std::string url;
    std::string message;

    // Connect failures and time-outs steer the proxy choice; the others do not.
    bool is_connect_or_timeout() const { return kind == Kind::Connect || kind == Kind::Timeout; }

    std::string to_string() const;
    std::string debug_string() const;
};

// The one error of a REST send; every venue client wraps it as its
// `HttpClient` variant and shows it unchanged.
struct HttpClientError {
    struct Transport { HttpTransportError source; };
    // A status outside 2xx with a body that is no JSON document.
    struct HttpError {
        std::uint16_t status = 0;
        std::string body;  // the body's preview
    };
    // A 2xx status with a body that is no JSON document (or not the type
    // the venue expected).
    struct ParseError {
        std::string error;     // the JSON reader's text, with its position
        std::string response;  // the body's preview
    };

    std::variant<Transport, HttpError, ParseError> kind;

    std::string to_string() const;     // Display text
    std::string debug_string() const;  // Debug text
};

// The Debug text of `error`: variant name, then its payload in brackets or
// as named fields.
[[nodiscard]] std::string fmt_debug_http_client_error(const HttpClientError& error);

// The standard reason phrase of a status ("Not Found"), empty when the
// status has none.
[[nodiscard]] std::string_view http_reason_phrase(std::uint16_t status);

}  // namespace exchange_core
