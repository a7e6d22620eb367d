// Internal to the loopback proxies: what the CONNECT and SOCKS proxies share.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include "io_thread.h"

namespace quelt_test::detail {

using tcp = boost::asio::ip::tcp;

template <class Options, class Request>
struct ProxyRecord {
    Options options;
    std::size_t accepted = 0;
    std::size_t tunnels = 0;
    std::vector<Request> requests;
};

// One proxy: its thread, listening socket and record. Its coroutines hold a
// plain pointer to it: it outlives them, since its destructor first ends them.
template <class Options, class Request>
struct ProxyCore {
    using Record = ProxyRecord<Options, Request>;

    explicit ProxyCore(Options options) : acceptor(io.context()) { set_options(std::move(options)); }
    ~ProxyCore() { io.stop(); }

    // What both proxies' public methods answer, read under the record's lock.
    Options options() const {
        return record.read([](const Record& r) { return r.options; });
    }
    void set_options(Options options) {
        record.update([&](Record& r) { r.options = std::move(options); });
    }
    std::size_t accepted() const {
        return record.read([](const Record& r) { return r.accepted; });
    }
    std::size_t tunnels() const {
        return record.read([](const Record& r) { return r.tunnels; });
    }
    std::vector<Request> requests() const {
        return record.read([](const Record& r) { return r.requests; });
    }
    [[nodiscard]] bool wait_for_accepted(std::size_t n, std::chrono::milliseconds timeout) const {
        return record.wait(timeout, [n](const Record& r) { return r.accepted >= n; });
    }
    [[nodiscard]] bool wait_for_tunnels(std::size_t n, std::chrono::milliseconds timeout) const {
        return record.wait(timeout, [n](const Record& r) { return r.tunnels >= n; });
    }
    [[nodiscard]] bool wait_for_requests(std::size_t n, std::chrono::milliseconds timeout) const {
        return record.wait(timeout, [n](const Record& r) { return r.requests.size() >= n; });
    }

    IoThread io;
    tcp::acceptor acceptor;
    Watched<Record> record;
    std::uint16_t port = 0;
};

// A connection still in its proxy handshake; the closer ends it when the
// proxy stops. Once the tunnel stands, the socket moves into a relay.
struct Handshake {
    Handshake(Closers& closers, tcp::socket s)
        : socket(std::move(s)), timer(socket.get_executor()), entry(closers, [this] { close(); }) {}
    void close();

    tcp::socket socket;
    boost::asio::steady_timer timer;
    CloserEntry entry;
};

// Accepts until the proxy stops; counts every connection before the
// session sees it.
boost::asio::awaitable<void> accept_connections(
    tcp::acceptor& acceptor, Closers& closers, std::function<void()> count,
    std::function<void(tcp::socket)> serve);

enum class TargetFailure { NotLoopback, Unresolved, Refused };

// Connects to host:port, but only on loopback: a name other than localhost
// is not even resolved, so a test through the proxy never reaches out.
boost::asio::awaitable<std::expected<tcp::socket, TargetFailure>> connect_loopback_target(
    std::string host, std::uint16_t port);

// Writes `data`, in pieces of `piece_bytes` with a pause between them when
// piece_bytes > 0, so a client meets a reply split across its reads.
boost::asio::awaitable<bool> write_reply(Handshake& h, std::string data, std::size_t piece_bytes,
                                         std::chrono::milliseconds pause);

// Reads exactly n bytes, or gives the read's error (end of stream included).
boost::asio::awaitable<std::expected<std::string, boost::system::error_code>> read_exactly(Handshake& h, std::size_t n);

// Relays both ways until both sides have ended. `client_early` are bytes the
// client sent after its request, read with it; they go to the target first.
void start_relay(Closers& closers, tcp::socket client, tcp::socket target, std::string client_early);

// Listens on loopback and serves every accepted connection with `serve`.
template <class Core, class Serve>
[[nodiscard]] std::expected<void, std::string> listen_and_serve(Core& core, Serve serve) {
    if (auto listening = listen_on_loopback(core.acceptor); !listening) return listening;
    boost::system::error_code ec;
    core.port = core.acceptor.local_endpoint(ec).port();
    if (ec) return std::unexpected("proxy port: " + ec.message());
    auto count = [&core] { core.record.update([](auto& r) { ++r.accepted; }); };
    spawn(core.io.context(), accept_connections(core.acceptor, core.io.closers(), count, std::move(serve)));
    return {};
}

}  // namespace quelt_test::detail
