#include "proxy_common.h"

#include <algorithm>
#include <array>
#include <cctype>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

namespace quelt_test::detail {

namespace asio = boost::asio;

namespace {

constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);

bool is_localhost_name(std::string host) {
    std::ranges::transform(host, host.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (!host.empty() && host.back() == '.') host.pop_back();
    return host == "localhost" || host.ends_with(".localhost");
}

// Both directions of one tunnel; the last pump to end closes both sockets.
struct Relay {
    Relay(Closers& closers, tcp::socket c, tcp::socket t)
        : client(std::move(c)), target(std::move(t)), entry(closers, [this] { close(); }) {}
    void close() {
        boost::system::error_code ec;
        client.close(ec);
        target.close(ec);
    }

    tcp::socket client;
    tcp::socket target;
    CloserEntry entry;
};

asio::awaitable<void> pump(std::shared_ptr<Relay> relay, tcp::socket& from, tcp::socket& to, std::string early) {
    if (!early.empty()) {
        auto [ec, n] = co_await asio::async_write(to, asio::buffer(early), use_tuple);
        if (ec) {
            relay->close();
            co_return;
        }
    }
    std::array<char, 16384> buf;
    for (;;) {
        auto [ec, n] = co_await from.async_read_some(asio::buffer(buf), use_tuple);
        if (ec) {
            // An orderly end is passed on as one, so the far side can still
            // answer (a close frame, a TLS close) before the tunnel goes.
            if (ec == asio::error::eof) {
                boost::system::error_code ignored;
                to.shutdown(tcp::socket::shutdown_send, ignored);
            } else {
                relay->close();
            }
            co_return;
        }
        auto [wec, wn] = co_await asio::async_write(to, asio::buffer(buf.data(), n), use_tuple);
        if (wec) {
            relay->close();
            co_return;
        }
    }
}

}  // namespace

void Handshake::close() {
    boost::system::error_code ec;
    socket.close(ec);
    timer.cancel();
}

asio::awaitable<void> accept_connections(tcp::acceptor& acceptor, Closers& closers, std::function<void()> count,
                                         std::function<void(tcp::socket)> serve) {
    CloserEntry entry(closers, [&acceptor] {
        boost::system::error_code ec;
        acceptor.close(ec);
    });
    for (;;) {
        auto [ec, socket] = co_await acceptor.async_accept(use_tuple);
        if (ec) {
            if (closers.stopped() || !acceptor.is_open()) co_return;
            continue;
        }
        count();
        serve(std::move(socket));
    }
}

asio::awaitable<std::expected<tcp::socket, TargetFailure>> connect_loopback_target(std::string host, std::uint16_t port) {
    auto executor = co_await asio::this_coro::executor;
    boost::system::error_code ec;
    const auto literal = asio::ip::make_address(host, ec);
    if (!ec && !literal.is_loopback()) co_return std::unexpected(TargetFailure::NotLoopback);
    if (ec && !is_localhost_name(host)) co_return std::unexpected(TargetFailure::NotLoopback);

    tcp::resolver resolver(executor);
    auto [rec, results] = co_await resolver.async_resolve(host, std::to_string(port), use_tuple);
    if (rec) co_return std::unexpected(TargetFailure::Unresolved);
    for (const auto& entry : results) {
        if (!entry.endpoint().address().is_loopback()) continue;
        tcp::socket socket(executor);
        auto [cec] = co_await socket.async_connect(entry.endpoint(), use_tuple);
        if (!cec) co_return socket;
    }
    co_return std::unexpected(TargetFailure::Refused);
}

asio::awaitable<bool> write_reply(Handshake& h, std::string data, std::size_t piece_bytes,
                                  std::chrono::milliseconds pause) {
    const std::size_t piece = piece_bytes == 0 ? data.size() : piece_bytes;
    for (std::size_t at = 0; at < data.size(); at += piece) {
        if (at > 0) {
            h.timer.expires_after(pause);
            auto [tec] = co_await h.timer.async_wait(use_tuple);
            if (tec) co_return false;
        }
        const std::size_t size = std::min(piece, data.size() - at);
        auto [ec, n] = co_await asio::async_write(h.socket, asio::buffer(data.data() + at, size), use_tuple);
        if (ec) co_return false;
    }
    co_return true;
}

asio::awaitable<std::expected<std::string, boost::system::error_code>> read_exactly(Handshake& h, std::size_t n) {
    std::string data(n, '\0');
    auto [ec, got] = co_await asio::async_read(h.socket, asio::buffer(data), use_tuple);
    if (ec) co_return std::unexpected(ec);
    co_return data;
}

void start_relay(Closers& closers, tcp::socket client, tcp::socket target, std::string client_early) {
    auto executor = client.get_executor();
    auto relay = std::make_shared<Relay>(closers, std::move(client), std::move(target));
    auto& c = relay->client;
    auto& t = relay->target;
    asio::co_spawn(executor, pump(relay, c, t, std::move(client_early)), [](std::exception_ptr) {});
    asio::co_spawn(executor, pump(relay, t, c, {}), [](std::exception_ptr) {});
}

}  // namespace quelt_test::detail
