// Internal to the loopback server: one connection, HTTP requests until an
// upgrade, then the websocket script. Instantiated once over TLS and once
// plain, each in a translation unit of its own so the two compile in parallel.
#pragma once

#include <algorithm>
#include <memory>
#include <type_traits>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ssl/stream_base.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "server_core.h"

namespace quelt_test::detail {

namespace session_ns {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);
}  // namespace session_ns

inline std::string text_of(boost::beast::string_view view) { return std::string(view.data(), view.size()); }

inline HttpRequest to_record(const boost::beast::http::request<boost::beast::http::string_body>& req) {
    HttpRequest r;
    r.method = text_of(req.method_string());
    r.target = text_of(req.target());
    for (const auto& field : req) {
        r.headers.emplace_back(text_of(field.name_string()), text_of(field.value()));
    }
    r.body = req.body();
    return r;
}

template <class Stream>
class Session {
    static constexpr bool tls = !std::is_same_v<Stream, boost::asio::ip::tcp::socket>;

public:
    template <class... Args>
    Session(std::shared_ptr<ServerCore> core, Args&&... stream_args)
        : core_(std::move(core)), ws_(std::forward<Args>(stream_args)...), timer_(core_->context) {}

    static boost::asio::awaitable<void> run(std::shared_ptr<Session> self) {
        CloserEntry entry(self->core_->closers, [s = self.get()] { s->close(); });
        if (!co_await self->handshake()) co_return;
        co_await self->serve_http();
    }

private:
    void close() {
        boost::system::error_code ec;
        boost::beast::get_lowest_layer(ws_).close(ec);
        timer_.cancel();
    }

    boost::asio::awaitable<bool> handshake() {
        using namespace session_ns;
        if constexpr (tls) {
            auto [ec] = co_await ws_.next_layer().async_handshake(asio::ssl::stream_base::server, use_tuple);
            co_return !ec;
        }
        co_return true;
    }

    boost::asio::awaitable<void> serve_http() {
        using namespace session_ns;
        for (;;) {
            http::request<http::string_body> req;
            auto [ec, n] = co_await http::async_read(ws_.next_layer(), buffer_, req, use_tuple);
            if (ec) co_return;
            if (websocket::is_upgrade(req)) {
                co_await serve_ws(std::move(req));
                co_return;
            }
            const HttpResponse answer = core_->answer(to_record(req));
            if (answer.delay.count() > 0 && !co_await pause(answer.delay)) co_return;

            http::response<http::string_body> res;
            res.version(req.version());
            res.result(std::min(answer.status, 999u));
            for (const auto& [name, value] : answer.headers) res.insert(name, value);
            res.body() = answer.body;
            res.keep_alive(req.keep_alive());
            res.prepare_payload();
            auto [wec, wn] = co_await http::async_write(ws_.next_layer(), res, use_tuple);
            if (wec) co_return;
            if (!res.keep_alive()) {
                co_await end_stream();
                co_return;
            }
        }
    }

    boost::asio::awaitable<void> end_stream() {
        using namespace session_ns;
        if constexpr (tls) {
            co_await ws_.next_layer().async_shutdown(use_tuple);
        }
        close();
    }

    boost::asio::awaitable<bool> pause(std::chrono::milliseconds duration) {
        using namespace session_ns;
        if (core_->closers.stopped()) co_return false;
        timer_.expires_after(duration);
        auto [ec] = co_await timer_.async_wait(use_tuple);
        co_return !ec;
    }

    boost::asio::awaitable<void> serve_ws(session_ns::http::request<session_ns::http::string_body> req) {
        using namespace session_ns;
        ws_.control_callback([this](websocket::frame_type kind, beast::string_view payload) {
            // Close frames are recorded once the read they end completes.
            if (kind == websocket::frame_type::close) return;
            core_->record_ws(WsRecord{index_, kind == websocket::frame_type::ping ? WsRecord::Kind::Ping : WsRecord::Kind::Pong,
                                      text_of(payload), 0});
        });
        auto upgrade = to_record(req);
        auto [ec] = co_await ws_.async_accept(req, use_tuple);
        if (ec) co_return;
        auto [index, script] = core_->begin_ws(std::move(upgrade));
        index_ = index;
        for (const auto& step : script) {
            if (!co_await run_step(step)) co_return;
        }
        while (co_await read_message(false)) {
        }
    }

    // False when the step ended the connection.
    boost::asio::awaitable<bool> run_step(const WsStep& step) {
        using namespace session_ns;
        if (const auto* s = std::get_if<ws::SendText>(&step)) co_return co_await write(true, s->text);
        if (const auto* s = std::get_if<ws::SendBinary>(&step)) co_return co_await write(false, s->data);
        if (std::holds_alternative<ws::WaitMessage>(step)) co_return co_await read_message(false);
        if (const auto* s = std::get_if<ws::Ping>(&step)) {
            websocket::ping_data data;
            data.assign(s->payload.data(), std::min(s->payload.size(), data.max_size()));
            auto [ec] = co_await ws_.async_ping(data, use_tuple);
            co_return !ec;
        }
        if (const auto* s = std::get_if<ws::Close>(&step)) {
            websocket::close_reason reason;
            reason.code = s->code;
            reason.reason.assign(s->reason.data(), std::min(s->reason.size(), reason.reason.max_size()));
            auto [ec] = co_await ws_.async_close(reason, use_tuple);
            if (!ec) record_close();
            co_return false;
        }
        if (const auto* s = std::get_if<ws::Drop>(&step)) {
            boost::system::error_code ec;
            if (s->reset) beast::get_lowest_layer(ws_).set_option(asio::socket_base::linger(true, 0), ec);
            close();
            co_return false;
        }
        if (std::holds_alternative<ws::DropMidFrame>(step)) {
            // A text frame whose 16-bit length stops after its first byte.
            static constexpr unsigned char partial[] = {0x81, 0x7E, 0x01};
            co_await asio::async_write(ws_.next_layer(), asio::buffer(partial), use_tuple);
            close();
            co_return false;
        }
        if (const auto* s = std::get_if<ws::Pause>(&step)) co_return co_await pause(s->duration);
        if (std::holds_alternative<ws::Echo>(step)) {
            while (co_await read_message(true)) {
            }
            co_return false;
        }
        co_return true;
    }

    boost::asio::awaitable<bool> write(bool text, const std::string& data) {
        using namespace session_ns;
        ws_.text(text);
        auto [ec, n] = co_await ws_.async_write(asio::buffer(data), use_tuple);
        co_return !ec;
    }

    // Reads one message and records it; false once the connection ended.
    boost::asio::awaitable<bool> read_message(bool echo) {
        using namespace session_ns;
        beast::flat_buffer buf;
        auto [ec, n] = co_await ws_.async_read(buf, use_tuple);
        if (ec) {
            if (ec == websocket::error::closed) record_close();
            co_return false;
        }
        const bool text = ws_.got_text();
        std::string payload = beast::buffers_to_string(buf.data());
        core_->record_ws(WsRecord{index_, text ? WsRecord::Kind::Text : WsRecord::Kind::Binary, payload, 0});
        if (echo) co_return co_await write(text, payload);
        co_return true;
    }

    void record_close() {
        const auto& reason = ws_.reason();
        core_->record_ws(WsRecord{index_, WsRecord::Kind::Close, std::string(reason.reason.data(), reason.reason.size()), reason.code});
    }

    std::shared_ptr<ServerCore> core_;
    session_ns::websocket::stream<Stream> ws_;
    boost::asio::steady_timer timer_;
    session_ns::beast::flat_buffer buffer_;
    std::size_t index_ = 0;
};

}  // namespace quelt_test::detail
