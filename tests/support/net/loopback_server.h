#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "http_record.h"
#include "test_certificate.h"

namespace quelt_test {

using HttpHandler = std::function<HttpResponse(const HttpRequest&)>;

// The steps a websocket connection's script runs, in order, on the server's
// side of that connection.
namespace ws {
struct SendText { std::string text; };
struct SendBinary { std::string data; };
// Reads the client's next text or binary message (recorded like every other).
struct WaitMessage {};
// Pings; the client's pong is recorded while the server reads next.
struct Ping { std::string payload; };
// Sends a close frame and waits for the client's; the connection then ends.
struct Close { std::uint16_t code = 1000; std::string reason; };
// Closes the TCP connection without a close frame or TLS close; `reset`
// makes it an RST instead of a FIN.
struct Drop { bool reset = false; };
// Writes the first bytes of a frame header, then closes the TCP connection.
struct DropMidFrame {};
struct Pause { std::chrono::milliseconds duration{0}; };
// Sends every client message back as it came, until the client closes.
struct Echo {};
}  // namespace ws

using WsStep = std::variant<ws::SendText, ws::SendBinary, ws::WaitMessage, ws::Ping, ws::Close, ws::Drop,
                            ws::DropMidFrame, ws::Pause, ws::Echo>;
// When a script runs out without ending the connection, the server keeps
// reading (and recording) until the client closes.
using WsScript = std::vector<WsStep>;

// One thing a websocket client sent, in the order the server read it.
struct WsRecord {
    enum class Kind { Text, Binary, Ping, Pong, Close };
    std::size_t connection = 0;  // 0-based, in the order of the upgrades
    Kind kind = Kind::Text;
    std::string payload;         // message, ping or pong payload, or close reason
    std::uint16_t close_code = 0;
};

struct LoopbackServerOptions {
    bool tls = true;  // false: plain HTTP and WS
    // Default: one issued by shared_test_authority() for localhost and 127.0.0.1.
    std::optional<CertificatePem> certificate;
};

// A fake venue on 127.0.0.1: HTTPS and WSS (or plain) on one port the system
// picks. The test scripts its answers and reads back what its client sent.
// It runs its own io_context on its own thread; every method is safe to call
// from the test thread, and the destructor closes every connection.
class LoopbackServer {
public:
    [[nodiscard]] static std::expected<LoopbackServer, std::string> start(LoopbackServerOptions options = {});

    LoopbackServer(LoopbackServer&&) noexcept;
    LoopbackServer& operator=(LoopbackServer&&) noexcept;
    ~LoopbackServer();

    std::uint16_t port() const;
    // The authority a client must trust (the shared one).
    const std::string& ca_pem() const;

    // HTTP: a pushed response answers the next request; with none left the
    // handler answers; with neither, 404.
    void push_http_response(HttpResponse response);
    void set_http_handler(HttpHandler handler);

    // WebSocket: a pushed script is taken by the next upgraded connection;
    // connections with none left run the default script, at first {Echo}.
    void push_ws_script(WsScript script);
    void set_default_ws_script(WsScript script);

    std::size_t accepted_connections() const;  // TCP connections, whatever came over them
    std::size_t ws_connections() const;        // websocket upgrades accepted
    std::vector<HttpRequest> http_requests() const;
    std::vector<HttpRequest> ws_upgrade_requests() const;
    std::vector<WsRecord> ws_records() const;

    // Each waits until the count reaches n or the time runs out, and tells
    // which came first. Messages count text and binary records only.
    [[nodiscard]] bool wait_for_connections(std::size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
    [[nodiscard]] bool wait_for_ws_connections(std::size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
    [[nodiscard]] bool wait_for_ws_messages(std::size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
    [[nodiscard]] bool wait_for_ws_records(std::size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
    [[nodiscard]] bool wait_for_http_requests(std::size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

private:
    struct Impl;
    explicit LoopbackServer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace quelt_test
