#include "raw_peer.h"

#include <openssl/evp.h>

#include <cctype>
#include <tuple>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include "io_thread.h"

namespace quelt_test {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);

std::string header_value(std::string_view head, std::string_view name) {
    std::size_t at = 0;
    while ((at = head.find("\r\n", at)) != std::string_view::npos) {
        at += 2;
        const auto line_end = head.find("\r\n", at);
        const auto line = head.substr(at, line_end == std::string_view::npos ? head.npos : line_end - at);
        const auto colon = line.find(':');
        if (colon == std::string_view::npos || colon != name.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < colon; ++i)
            same = same && std::tolower(static_cast<unsigned char>(line[i])) ==
                               std::tolower(static_cast<unsigned char>(name[i]));
        if (!same) continue;
        auto value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
        while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
        return std::string(value);
    }
    return {};
}

std::string accept_value(std::string_view key) {
    const std::string joined = std::string(key) + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(joined.data(), joined.size(), digest, &size, EVP_sha1(), nullptr);
    std::string out(4 * ((size + 2) / 3) + 1, '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), digest, static_cast<int>(size));
    out.resize(static_cast<std::size_t>(written));
    return out;
}

}  // namespace

std::string raw_ws_frame_header(std::uint8_t opcode, std::uint64_t length) {
    std::string out;
    out += static_cast<char>(0x80 | (opcode & 0x0F));
    if (length < 126) {
        out += static_cast<char>(length);
    } else if (length <= 0xFFFF) {
        out += static_cast<char>(126);
        out += static_cast<char>(length >> 8);
        out += static_cast<char>(length & 0xFF);
    } else {
        out += static_cast<char>(127);
        for (int shift = 56; shift >= 0; shift -= 8) out += static_cast<char>((length >> shift) & 0xFF);
    }
    return out;
}

std::string raw_ws_frame(std::uint8_t opcode, std::string_view payload, bool masked, bool fin) {
    auto out = raw_ws_frame_header(opcode, payload.size());
    if (!fin) out[0] = static_cast<char>(out[0] & 0x7F);
    if (masked) {
        out[1] = static_cast<char>(out[1] | 0x80);
        out += std::string(4, '\0');
    }
    out += payload;
    return out;
}

std::string raw_ws_close(std::uint16_t code, std::string_view reason) {
    std::string payload;
    payload += static_cast<char>(code >> 8);
    payload += static_cast<char>(code & 0xFF);
    payload += reason;
    return raw_ws_frame(0x8, payload);
}

struct RawPeer::Impl {
    explicit Impl(std::vector<RawStep> s) : script(std::move(s)), acceptor(io.context()) {}
    ~Impl() { io.stop(); }

    std::vector<RawStep> script;
    detail::IoThread io;
    tcp::acceptor acceptor;
    std::uint16_t port = 0;
    detail::Watched<std::vector<RawConnectionRecord>> record;
};

namespace {

asio::awaitable<void> serve(RawPeer::Impl& impl, tcp::socket socket, std::size_t index) {
    asio::steady_timer timer(impl.io.context());
    detail::CloserEntry entry(impl.io.closers(), [&] {
        boost::system::error_code ignored;
        socket.close(ignored);
        timer.cancel();
    });
    std::string buffer;
    std::string request;
    // Plain branches rather than a visit: g++ 12 mishandles temporaries
    // that live across a co_await.
    for (const auto& step : impl.script) {
        boost::system::error_code ec;
        if (std::holds_alternative<raw::ReadRequest>(step)) {
            auto [rec, n] = co_await asio::async_read_until(socket, asio::dynamic_buffer(buffer), "\r\n\r\n",
                                                            use_tuple);
            ec = rec;
            if (!ec) {
                request = buffer.substr(0, n);
                buffer.erase(0, n);
                impl.record.update([&](auto& r) { r[index].request = request; });
            }
        } else if (std::holds_alternative<raw::AcceptUpgrade>(step)) {
            const auto answer = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
                                "Connection: Upgrade\r\nSec-WebSocket-Accept: " +
                                accept_value(header_value(request, "Sec-WebSocket-Key")) + "\r\n\r\n";
            std::tie(ec, std::ignore) = co_await asio::async_write(socket, asio::buffer(answer), use_tuple);
        } else if (const auto* send = std::get_if<raw::Send>(&step)) {
            std::tie(ec, std::ignore) = co_await asio::async_write(socket, asio::buffer(send->bytes), use_tuple);
        } else if (const auto* pause = std::get_if<raw::Pause>(&step)) {
            timer.expires_after(pause->duration);
            std::tie(ec) = co_await timer.async_wait(use_tuple);
        }
        if (ec) break;
    }
    impl.record.update([&](auto& r) { r[index].after += buffer; });
    for (;;) {
        char chunk[4096];
        auto [ec, n] = co_await socket.async_read_some(asio::buffer(chunk), use_tuple);
        if (n > 0) impl.record.update([&](auto& r) { r[index].after.append(chunk, n); });
        if (ec) {
            if (ec != asio::error::operation_aborted || !impl.io.closers().stopped())
                impl.record.update([&](auto& r) { r[index].client_closed = true; });
            co_return;
        }
    }
}

asio::awaitable<void> accept_loop(RawPeer::Impl& impl) {
    detail::CloserEntry entry(impl.io.closers(), [&] {
        boost::system::error_code ignored;
        impl.acceptor.close(ignored);
    });
    for (;;) {
        auto [ec, socket] = co_await impl.acceptor.async_accept(use_tuple);
        if (ec) {
            if (impl.io.closers().stopped() || !impl.acceptor.is_open()) co_return;
            continue;
        }
        std::size_t index = 0;
        impl.record.update([&](auto& r) {
            index = r.size();
            r.emplace_back();
        });
        detail::spawn(impl.io.context(), serve(impl, std::move(socket), index));
    }
}

}  // namespace

std::expected<RawPeer, std::string> RawPeer::start(std::vector<RawStep> script) {
    auto impl = std::make_unique<Impl>(std::move(script));
    if (auto listening = detail::listen_on_loopback(impl->acceptor); !listening)
        return std::unexpected(listening.error());
    impl->port = impl->acceptor.local_endpoint().port();
    detail::spawn(impl->io.context(), accept_loop(*impl));
    return RawPeer(std::move(impl));
}

RawPeer::RawPeer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
RawPeer::RawPeer(RawPeer&&) noexcept = default;
RawPeer& RawPeer::operator=(RawPeer&&) noexcept = default;
RawPeer::~RawPeer() = default;

std::uint16_t RawPeer::port() const { return impl_->port; }

std::vector<RawConnectionRecord> RawPeer::connections() const {
    return impl_->record.read([](const auto& r) { return r; });
}

bool RawPeer::wait_for_client_close(std::size_t index, std::chrono::milliseconds timeout) const {
    return impl_->record.wait(timeout, [&](const auto& r) { return index < r.size() && r[index].client_closed; });
}

}  // namespace quelt_test
