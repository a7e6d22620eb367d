#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quelt_test {

// The steps of a misbehaving peer, run in order on each accepted connection.
namespace raw {
// Reads the client's request head through its blank line.
struct ReadRequest {};
// Answers the request read before with 101 and its key's accept value.
struct AcceptUpgrade {};
// Writes these bytes as they are: an HTTP answer, a frame, half of one.
struct Send { std::string bytes; };
struct Pause { std::chrono::milliseconds duration{0}; };
}  // namespace raw

using RawStep = std::variant<raw::ReadRequest, raw::AcceptUpgrade, raw::Send, raw::Pause>;

// One frame from the server's side: FIN set unless `fin` is false, with a
// masking key (all zeros, so the payload reads as sent) when `masked`.
[[nodiscard]] std::string raw_ws_frame(std::uint8_t opcode, std::string_view payload, bool masked = false,
                                       bool fin = true);
// A frame header that claims `length` payload bytes, with none behind it.
[[nodiscard]] std::string raw_ws_frame_header(std::uint8_t opcode, std::uint64_t length);
// A close frame with this code and reason.
[[nodiscard]] std::string raw_ws_close(std::uint16_t code, std::string_view reason = {});

// What one connection saw from its client.
struct RawConnectionRecord {
    std::string request;  // the head read by ReadRequest
    std::string after;    // every byte the client sent after it
    bool client_closed = false;  // the client ended TCP (FIN or reset)
};

// A plain TCP server on 127.0.0.1, port chosen by the system, that plays a
// websocket venue byte by byte: the test writes what no well-behaved server
// would send. After its script a connection stays open, reading and
// recording, until the client closes it: the peer never closes first.
// Runs on its own thread; every method is safe from the test thread.
class RawPeer {
public:
    struct Impl;

    [[nodiscard]] static std::expected<RawPeer, std::string> start(std::vector<RawStep> script);

    RawPeer(RawPeer&&) noexcept;
    RawPeer& operator=(RawPeer&&) noexcept;
    ~RawPeer();

    std::uint16_t port() const;
    std::vector<RawConnectionRecord> connections() const;

    // Waits until the client of connection `index` has closed its side, or
    // the time runs out; tells which came first.
    [[nodiscard]] bool wait_for_client_close(std::size_t index = 0,
                                             std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

private:
    explicit RawPeer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace quelt_test
