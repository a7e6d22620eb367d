#include "exchange_core/ws/connection.h"

#include <algorithm>
#include <array>
#include <deque>
#include <cctype>
#include <mutex>
#include <utility>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/compose.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/experimental/channel_error.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/stream_traits.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <boost/url/parse.hpp>
#include <fmt/format.h>

#include "core/codec/debug_text.h"
#include "core/util/log.h"
#include "core/util/task.h"
#include "exchange_core/http_client_error.h"
#include "exchange_core/secret_mask.h"

namespace exchange_core::ws {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using asio::ip::tcp;
using quelt_core::util::Strand;
using quelt_core::util::TaskHandle;

namespace {

constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);

// Enough to ride out a burst while the consumer is busy; a full queue makes
// the reader wait, and TCP then slows the venue down.
constexpr std::size_t item_queue_capacity = 256;

const quelt_core::util::log::Logger& lg() {
    static const auto& logger = quelt_core::util::log::logger("exchange_core::ws");
    return logger;
}

template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};

WsClientError transport(const boost::system::error_code& ec, WsErrorKind kind = WsErrorKind::Transport) {
    return {WsClientError::Transport{ec.message(), kind}};
}

// "10 s", or "250 ms" for a limit that is no whole number of seconds.
std::string duration_text(std::chrono::milliseconds limit) {
    const auto ms = limit.count();
    return ms % 1000 == 0 ? fmt::format("{} s", ms / 1000) : fmt::format("{} ms", ms);
}

WsClientError timed_out(std::string what) { return {WsClientError::Transport{std::move(what), WsErrorKind::TimedOut}}; }

bool is_websocket_error(const boost::system::error_code& ec) {
    return ec.category() == websocket::make_error_code(websocket::error::closed).category();
}

bool is_http_error(const boost::system::error_code& ec) {
    return ec.category() == beast::http::make_error_code(beast::http::error::end_of_stream).category();
}

// A read that ended the connection: the venue's close frame, a frame the
// client refused (Beast's websocket errors), a time limit, or I/O.
WsClientError read_failure(const boost::system::error_code& ec, const websocket::close_reason& reason) {
    if (ec == websocket::error::closed)
        return {WsClientError::ConnectionClosed{static_cast<std::uint16_t>(reason.code),
                                                std::string(reason.reason.data(), reason.reason.size())}};
    if (ec == beast::error::timeout) return transport(ec, WsErrorKind::TimedOut);
    return transport(ec, is_websocket_error(ec) ? WsErrorKind::Protocol : WsErrorKind::Transport);
}

// Retry-After in seconds; the date form is left to the error's text.
std::optional<std::chrono::seconds> retry_after_seconds(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    if (text.empty() || text.size() > 9 || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::int64_t seconds = 0;
    for (char c : text) seconds = seconds * 10 + (c - '0');
    return std::chrono::seconds(seconds);
}

// The venue answered the upgrade with another status: a rate limit (429)
// or a ban (418) must reach the retry policy with its Retry-After.
WsClientError upgrade_refused(const boost::system::error_code& ec, const websocket::response_type& response) {
    WsClientError::Transport refused{ec.message(), WsErrorKind::UpgradeRefused};
    refused.http_status = static_cast<std::uint16_t>(response.result_int());
    const auto reason = http_reason_phrase(refused.http_status);
    refused.message += fmt::format(" (HTTP {}{}{}", refused.http_status, reason.empty() ? "" : " ", reason);
    if (const auto header = response.find(beast::http::field::retry_after); header != response.end()) {
        const std::string_view value(header->value().data(), header->value().size());
        refused.retry_after = retry_after_seconds(value);
        refused.message += fmt::format(", Retry-After: {}", value);
    }
    refused.message += ")";
    return {std::move(refused)};
}

WsClientError proxy_error(ProxyConnectError e) { return {WsClientError::ProxyError{std::move(e)}}; }

// The upgrade response (HTTP status, websocket protocol) is the venue
// answering, not the road to it failing; only the road steers the proxy
// choice.
bool is_road_failure(const boost::system::error_code& ec) { return !is_websocket_error(ec) && !is_http_error(ec); }

bool is_token_char(unsigned char c) {
    return std::isalnum(c) || std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool is_valid_header(const std::pair<std::string, std::string>& header) {
    const auto& [name, value] = header;
    if (name.empty() || !std::ranges::all_of(name, [](char c) { return is_token_char(static_cast<unsigned char>(c)); }))
        return false;
    return std::ranges::none_of(value, [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return (c <= 8) || (c >= 10 && c <= 31) || c == 127;
    });
}

// Microseconds since 1970 from the system clock; 0 when it reads earlier.
std::uint64_t unix_micros() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(since).count();
    return us < 0 ? 0 : static_cast<std::uint64_t>(us);
}

std::string big_endian(std::uint64_t v) {
    std::string out(8, '\0');
    for (int i = 7; i >= 0; --i) {
        out[static_cast<std::size_t>(i)] = static_cast<char>(v & 0xFF);
        v >>= 8;
    }
    return out;
}

}  // namespace

void record_probe_pong(const LatencyCell& cell, std::string_view payload) {
    if (!cell || payload.size() != 8) return;
    std::uint64_t sent = 0;
    for (unsigned char c : payload) sent = (sent << 8) | c;
    const auto now = unix_micros();
    cell->store(now >= sent ? now - sent : 0, std::memory_order_relaxed);
}

namespace {

std::expected<std::shared_ptr<ssl::context>, WsClientError> make_tls_context(const std::string& trusted_ca_pem) {
    boost::system::error_code ec;
    auto context = std::make_shared<ssl::context>(ssl::context::tls_client);
    context->set_verify_mode(ssl::verify_peer, ec);
    if (!ec) {
        if (trusted_ca_pem.empty()) context->set_default_verify_paths(ec);
        else context->add_certificate_authority(asio::buffer(trusted_ca_pem), ec);
    }
    if (ec) return std::unexpected(transport(ec, WsErrorKind::TlsHandshake));
    return context;
}

// The system store is read once; a connection with its own trust gets its own.
std::expected<std::shared_ptr<ssl::context>, WsClientError> tls_context_for(const std::string& trusted_ca_pem) {
    if (!trusted_ca_pem.empty()) return make_tls_context(trusted_ca_pem);
    static std::mutex mutex;
    static std::shared_ptr<ssl::context> shared;
    std::lock_guard lock(mutex);
    if (!shared) {
        auto made = make_tls_context({});
        if (!made) return made;
        shared = *made;
    }
    return shared;
}

std::string host_header(const WsUrl& url) {
    const auto host = url.host.find(':') != std::string::npos ? "[" + url.host + "]" : url.host;
    const bool default_port = url.port == (url.tls ? 443 : 80);
    return default_port ? host : host + ":" + std::to_string(url.port);
}

bool is_ip_literal(const std::string& host) {
    boost::system::error_code ec;
    asio::ip::make_address(host, ec);
    return !ec;
}

// The proxy's address for a log line: a URL's user part never goes there.
std::string proxy_label(const ProxyEndpoint& proxy) {
    const auto& address = proxy.address;
    const auto at = address.rfind('@');
    if (at == std::string::npos) return address;
    const auto scheme_end = address.find("://");
    return (scheme_end != std::string::npos && scheme_end < at ? address.substr(0, scheme_end + 3) : std::string()) +
           address.substr(at + 1);
}

using Channel = asio::experimental::concurrent_channel<void(boost::system::error_code, std::optional<WsItem>)>;

// The layer under the websocket, with a closing handshake of bounded length.
// After a close frame, or a frame it refuses, Beast's client writes its own
// close and then waits for the venue to end TCP (or TLS); its time limits do
// not cover that wait inside a read, so a venue that keeps the connection
// open would hold the read, its error and the end of the stream forever.
// Here the wait ends at the close limit by closing the socket, and the
// teardown always reports success: the read then ends with why the
// connection closed (the venue's close, the refused frame), not with how
// the socket went away.
template <class Next>
class BoundedClose {
public:
    using executor_type = typename Next::executor_type;
    using next_layer_type = Next;

    template <class... Args>
    explicit BoundedClose(Args&&... args) : next_(std::forward<Args>(args)...), timer_(next_.get_executor()) {}

    executor_type get_executor() noexcept { return next_.get_executor(); }
    Next& next_layer() noexcept { return next_; }
    const Next& next_layer() const noexcept { return next_; }

    void set_close_limit(std::chrono::milliseconds limit) { close_limit_ = limit; }

    template <class Buffers, class Token>
    auto async_read_some(const Buffers& buffers, Token&& token) {
        return next_.async_read_some(buffers, std::forward<Token>(token));
    }

    template <class Buffers, class Token>
    auto async_write_some(const Buffers& buffers, Token&& token) {
        return next_.async_write_some(buffers, std::forward<Token>(token));
    }

    // Found by Beast through argument-dependent lookup.
    template <class Handler>
    friend void async_teardown(beast::role_type role, BoundedClose& stream, Handler&& handler) {
        asio::async_compose<Handler, void(boost::system::error_code)>(TeardownOp{&stream, role}, handler, stream);
    }

private:
    struct TeardownOp {
        BoundedClose* stream;
        beast::role_type role;
        bool started = false;

        template <class Self>
        void operator()(Self& self, boost::system::error_code = {}) {
            if (!started) {
                started = true;
                stream->arm_close_limit();
                using beast::websocket::async_teardown;
                async_teardown(role, stream->next_, std::move(self));
                return;
            }
            stream->timer_.cancel();
            self.complete({});
        }
    };

    void arm_close_limit() {
        if (close_limit_.count() <= 0) return;
        timer_.expires_after(close_limit_);
        // Cancelled, or the stream already gone: `this` is not touched.
        timer_.async_wait([this](boost::system::error_code ec) {
            if (ec) return;
            boost::system::error_code ignored;
            beast::get_lowest_layer(next_).close(ignored);
        });
    }

    Next next_;
    asio::steady_timer timer_;
    std::chrono::milliseconds close_limit_{WsTimeLimits{}.close};
};

// Text and binary payloads count against the byte budget; errors do not.
std::size_t payload_bytes(const WsItem& item) {
    if (const auto* text = std::get_if<WsText>(&item)) return text->text.size();
    if (const auto* binary = std::get_if<WsBinary>(&item)) return binary->data.size();
    return 0;
}

}  // namespace

// What the consumer's handle and the connection's coroutines share. The
// flags and queues are touched on the strand only, except `ended`.
struct WsConnection::Impl {
    explicit Impl(Strand s) : strand(std::move(s)), items(strand, item_queue_capacity) {}
    virtual ~Impl() = default;

    // False once the stream is ending: the message is then refused at once.
    [[nodiscard]] virtual bool post_send(WsOutgoing message, std::string tag) = 0;
    virtual void shutdown() = 0;
    // The consumer took `bytes` of payload: a reader waiting for room in
    // the byte budget looks again.
    virtual void bytes_taken(std::size_t bytes) = 0;

    Strand strand;
    Channel items;
    std::atomic<bool> ended{false};
    std::atomic<std::size_t> queued_bytes{0};
    bool consumer_done = false;  // the consumer's side only
};

namespace {

struct Pending {
    WsOutgoing message;
    std::string tag;
    bool keep_alive = false;
};

template <class Ws>
class Session final : public WsConnection::Impl, public std::enable_shared_from_this<Session<Ws>> {
public:
    Session(Strand strand, std::unique_ptr<Ws> ws, WsClientConfig config, std::shared_ptr<ssl::context> tls)
        : Impl(strand),
          tls_(std::move(tls)),
          ws_(std::move(ws)),
          config_(std::move(config)),
          writer_wake_(strand),
          writer_idle_(strand),
          probe_timer_(strand),
          keep_alive_timer_(strand),
          budget_wake_(strand),
          silence_timer_(strand) {
        writer_wake_.expires_at(asio::steady_timer::time_point::max());
        writer_idle_.expires_at(asio::steady_timer::time_point::max());
    }

    void start() {
        auto self = this->shared_from_this();
        last_heard_ = std::chrono::steady_clock::now();
        // Runs inside the reader's reads, on the strand, while the session
        // lives: control frames are heard too, and a probe's pong is timed.
        auto on_control = [this](websocket::frame_type kind, beast::string_view payload) {
            last_heard_ = std::chrono::steady_clock::now();
            if (kind == websocket::frame_type::pong && config_.latency_probe)
                record_probe_pong(config_.latency_probe->cell, std::string_view(payload.data(), payload.size()));
        };
        ws_->control_callback(std::move(on_control));
        tasks_.push_back(quelt_core::util::spawn_owned(strand, read_loop(self)));
        tasks_.push_back(quelt_core::util::spawn_owned(strand, write_loop(self)));
        if (config_.latency_probe)
            tasks_.push_back(quelt_core::util::spawn_owned(strand, latency_probe(self)));
        if (config_.keep_alive && config_.keep_alive->message)
            tasks_.push_back(quelt_core::util::spawn_owned(strand, keep_alive(self)));
        if (config_.time_limits.silence.count() > 0)
            tasks_.push_back(quelt_core::util::spawn_owned(strand, silence_watch(self)));
    }

    bool post_send(WsOutgoing message, std::string tag) override {
        if (!enqueue(Pending{std::move(message), std::move(tag)})) return false;
        asio::post(strand, [self = this->shared_from_this()] { self->writer_wake_.cancel(); });
        return true;
    }

    void shutdown() override {
        asio::post(strand, [self = this->shared_from_this()] {
            self->ended = true;
            self->stop_io();
            self->items.close();
            self->tasks_.clear();
        });
    }

    // Posts only while the reader waits for room, so that a busy stream
    // pays no post per message. The reader raises its flag before it reads
    // the count, and this side lowers the count before it reads the flag:
    // one of the two always sees the other.
    void bytes_taken(std::size_t bytes) override {
        queued_bytes -= bytes;
        if (budget_waiting_.load())
            asio::post(strand, [self = this->shared_from_this()] { self->budget_wake_.cancel(); });
    }

private:
    // The outbox is filled from any thread; once the stream is ending it
    // refuses, so every message is either written, reported as not sent, or
    // refused to its caller at once.
    bool enqueue(Pending pending) {
        std::lock_guard lock(outbox_mutex_);
        if (!accepting_) return false;
        outbox_.push_back(std::move(pending));
        return true;
    }

    std::optional<Pending> dequeue() {
        std::lock_guard lock(outbox_mutex_);
        if (outbox_.empty()) return std::nullopt;
        auto front = std::move(outbox_.front());
        outbox_.pop_front();
        return front;
    }

    std::deque<Pending> close_outbox() {
        std::lock_guard lock(outbox_mutex_);
        accepting_ = false;
        return std::exchange(outbox_, {});
    }

    void stop_io() {
        if (stopping_) return;
        stopping_ = true;
        boost::system::error_code ignored;
        beast::get_lowest_layer(*ws_).close(ignored);
        writer_wake_.cancel();
        writer_idle_.cancel();
        probe_timer_.cancel();
        keep_alive_timer_.cancel();
        budget_wake_.cancel();
        silence_timer_.cancel();
    }

    // Waits while the unread payload would pass the byte budget; a message
    // larger than the whole budget waits for an empty queue and then passes.
    asio::awaitable<bool> await_budget(std::size_t bytes) {
        const auto has_room = [&] {
            const auto queued = queued_bytes.load();
            return queued == 0 || queued + bytes <= config_.item_byte_budget;
        };
        bool flagged = false;
        while (bytes > 0 && !stopping_ && !ended && !has_room()) {
            // Raised, then the count read again: the consumer may have taken
            // a message before it could see the flag.
            if (!flagged) {
                flagged = true;
                budget_waiting_.store(true);
                continue;
            }
            budget_wake_.expires_at(asio::steady_timer::time_point::max());
            co_await budget_wake_.async_wait(use_tuple);
        }
        if (flagged) budget_waiting_.store(false);
        co_return !stopping_ && !ended;
    }

    // Items and errors are passed as named objects, never as temporaries in
    // the co_await expression: g++ 12 may destroy such temporaries twice.
    asio::awaitable<bool> deliver(WsItem& item) {
        if (ended) co_return false;
        const auto bytes = payload_bytes(item);
        if (!co_await await_budget(bytes)) co_return false;
        queued_bytes += bytes;
        std::optional<WsItem> message(std::move(item));
        auto [ec] = co_await items.async_send(boost::system::error_code{}, std::move(message), use_tuple);
        co_return !ec;
    }

    // A message read from the venue. The consumer's pace is no silence of
    // the venue's: while the reader waits for room, the silence watch waits
    // too, and counts again from when the message is handed over.
    asio::awaitable<bool> deliver_received(WsItem& item) {
        held_by_consumer_ = true;
        const bool delivered = co_await deliver(item);
        held_by_consumer_ = false;
        last_heard_ = std::chrono::steady_clock::now();
        co_return delivered;
    }

    // Delivers the fatal item as the last one, after every queued message
    // that can no longer be sent is reported, then the end of the stream.
    // The first fatal error wins; `cut` closes the socket at once, for a
    // venue that no longer answers (a write to it may never end).
    asio::awaitable<void> finish(const WsClientError& fatal, bool cut = false) {
        if (ended || fatal_) co_return;
        fatal_ = fatal;
        ending_ = true;
        if (cut) {
            boost::system::error_code ignored;
            beast::get_lowest_layer(*ws_).close(ignored);
        }
        while (writing_ && !stopping_) co_await writer_idle_.async_wait(use_tuple);
        auto unsent = close_outbox();
        for (auto& p : unsent) {
            if (p.keep_alive) continue;
            WsItem item = WsCommandNotSent{std::move(p.tag), fatal};
            if (!co_await deliver(item)) co_return;
        }
        WsItem last = fatal;
        if (!co_await deliver(last)) co_return;
        ended = true;
        stop_io();
        std::optional<WsItem> end_of_stream;
        co_await items.async_send(boost::system::error_code{}, std::move(end_of_stream), use_tuple);
    }

    // Reads a frame's worth at a time, so that the silence limit hears a
    // large message while it arrives, not only once it is whole.
    static asio::awaitable<void> read_loop(std::shared_ptr<Session> self) {
        beast::flat_buffer buffer;
        for (;;) {
            auto [ec, n] = co_await self->ws_->async_read_some(buffer, 0, use_tuple);
            if (self->stopping_ || self->ended) co_return;
            if (ec) {
                const auto error = read_failure(ec, self->ws_->reason());
                co_await self->finish(error);
                co_return;
            }
            self->last_heard_ = std::chrono::steady_clock::now();
            if (!self->ws_->is_message_done()) continue;
            const auto data = buffer.cdata();
            std::string payload(static_cast<const char*>(data.data()), data.size());
            buffer.consume(buffer.size());
            if (!self->ws_->got_text()) {
                WsItem item = WsBinary{std::move(payload)};
                if (!co_await self->deliver_received(item)) co_return;
                continue;
            }
            if (lg().enabled(quelt_core::util::log::Level::trace)) lg().trace("RX: " + mask_secrets(payload));
            if (self->config_.text_filter && self->config_.text_filter(payload)) continue;
            // Venues answer their own application pings with a bare "pong";
            // it is no message of theirs.
            if (payload == "pong") continue;
            WsItem item = WsText{std::move(payload)};
            if (!co_await self->deliver_received(item)) co_return;
        }
    }

    static asio::awaitable<void> write_loop(std::shared_ptr<Session> self) {
        for (;;) {
            if (self->stopping_ || self->ending_) co_return;
            auto next = self->dequeue();
            if (!next) {
                co_await self->writer_wake_.async_wait(use_tuple);
                continue;
            }
            auto pending = std::move(*next);
            const bool text = pending.message.kind == WsOutgoing::Kind::Text;
            if (lg().enabled(quelt_core::util::log::Level::trace)) {
                if (text) lg().trace("TX: " + mask_secrets(pending.message.payload));
                else lg().trace("TX: " + std::to_string(pending.message.payload.size()) + " bytes (binary)");
            }
            self->writing_ = true;
            self->ws_->text(text);
            auto [ec, n] = co_await self->ws_->async_write(asio::buffer(pending.message.payload), use_tuple);
            self->writing_ = false;
            self->writer_idle_.cancel();
            if (!ec) continue;
            if (self->stopping_) co_return;
            // Once the connection is ending, why it ends is why the message
            // was not sent.
            const auto error = self->fatal_ ? *self->fatal_ : transport(ec);
            if (pending.keep_alive) {
                co_await self->finish(error);
                co_return;
            }
            lg().warn(text ? "Failed to send command" : "Failed to send binary command",
                      {{"error", error.to_string()}, {"tag", pending.tag}});
            WsItem item = WsCommandNotSent{std::move(pending.tag), error};
            if (!co_await self->deliver(item)) co_return;
        }
    }

    // Ticks at once, then every period from the first tick, so that a late
    // tick does not shift the ones after it.
    static asio::awaitable<void> latency_probe(std::shared_ptr<Session> self) {
        const auto period = self->config_.latency_probe->period;
        auto due = std::chrono::steady_clock::now();
        for (;;) {
            const auto stamp = big_endian(unix_micros());
            const websocket::ping_data payload(stamp.data(), stamp.size());
            auto [ec] = co_await self->ws_->async_ping(payload, use_tuple);
            if (self->stopping_ || self->ended) co_return;
            if (ec) {
                const auto error = transport(ec);
                co_await self->finish(error);
                co_return;
            }
            due += period;
            self->probe_timer_.expires_at(due);
            auto [tec] = co_await self->probe_timer_.async_wait(use_tuple);
            if (tec || self->stopping_ || self->ended) co_return;
        }
    }

    // Ends the connection when nothing has come from the venue for the
    // silence limit: neither a message nor a control frame.
    static asio::awaitable<void> silence_watch(std::shared_ptr<Session> self) {
        const auto limit = self->config_.time_limits.silence;
        for (;;) {
            const auto now = std::chrono::steady_clock::now();
            if (self->held_by_consumer_) self->last_heard_ = now;
            const auto due = self->last_heard_ + limit;
            if (now >= due) {
                const auto error = timed_out("nothing received for " + duration_text(limit));
                co_await self->finish(error, true);
                co_return;
            }
            self->silence_timer_.expires_at(due);
            auto [tec] = co_await self->silence_timer_.async_wait(use_tuple);
            if (tec || self->stopping_ || self->ended) co_return;
        }
    }

    static asio::awaitable<void> keep_alive(std::shared_ptr<Session> self) {
        const auto period = self->config_.keep_alive->period;
        auto due = std::chrono::steady_clock::now();
        for (;;) {
            if (self->stopping_ || self->ending_) co_return;
            if (!self->enqueue(Pending{self->config_.keep_alive->message(), {}, true})) co_return;
            self->writer_wake_.cancel();
            due += period;
            self->keep_alive_timer_.expires_at(due);
            auto [tec] = co_await self->keep_alive_timer_.async_wait(use_tuple);
            if (tec || self->stopping_ || self->ended) co_return;
        }
    }

    std::shared_ptr<ssl::context> tls_;  // outlives the stream made from it
    std::unique_ptr<Ws> ws_;
    WsClientConfig config_;
    std::mutex outbox_mutex_;
    std::deque<Pending> outbox_;
    bool accepting_ = true;
    asio::steady_timer writer_wake_;
    asio::steady_timer writer_idle_;
    asio::steady_timer probe_timer_;
    asio::steady_timer keep_alive_timer_;
    asio::steady_timer budget_wake_;
    std::atomic<bool> budget_waiting_{false};
    asio::steady_timer silence_timer_;
    std::vector<TaskHandle> tasks_;
    std::chrono::steady_clock::time_point last_heard_;
    std::optional<WsClientError> fatal_;  // set once the connection is ending
    bool held_by_consumer_ = false;       // the reader waits for the consumer
    bool writing_ = false;
    bool ending_ = false;    // a fatal item is on its way: nothing more is written
    bool stopping_ = false;  // the socket is closed
};

using PlainWs = websocket::stream<BoundedClose<tcp::socket>>;
using TlsWs = websocket::stream<BoundedClose<ssl::stream<tcp::socket>>>;

void decorate(auto& ws, const std::vector<std::pair<std::string, std::string>>& headers) {
    ws.set_option(websocket::stream_base::decorator([headers](websocket::request_type& request) {
        for (const auto& [name, value] : headers) request.insert(name, value);
    }));
}

template <class Ws>
std::shared_ptr<WsConnection::Impl> start_session(Strand strand, std::unique_ptr<Ws> ws, WsClientConfig config,
                                                  std::shared_ptr<ssl::context> tls = {}) {
    auto session = std::make_shared<Session<Ws>>(std::move(strand), std::move(ws), std::move(config), std::move(tls));
    session->start();
    return session;
}

// The opening handshake is bounded by the connect limit (besides the limit
// on the whole connect, which also covers what Beast does not see); from
// then on Beast's limit is the close limit, and its idle limit stays off:
// silence is the session's own watch, which hears control frames too.
template <class Ws>
void set_beast_timeout(Ws& ws, std::chrono::milliseconds limit) {
    websocket::stream_base::timeout timeout{};
    timeout.handshake_timeout =
        limit.count() > 0 ? std::chrono::duration_cast<std::chrono::steady_clock::duration>(limit)
                          : websocket::stream_base::none();
    timeout.idle_timeout = websocket::stream_base::none();
    timeout.keep_alive_pings = false;
    ws.set_option(timeout);
}

// Dials the target directly or through the proxy. A direct failure is a
// road failure, so the provider hears of it.
asio::awaitable<std::expected<tcp::socket, WsClientError>> dial(Strand strand, const WsClientConfig& config,
                                                                 const std::optional<ProxyEndpoint>& proxy) {
    const auto& url = config.url;
    if (proxy) {
        asio::any_io_executor executor = strand;
        auto tunnel = co_await connect_via_proxy(executor, url.host, url.port, *proxy);
        if (!tunnel) co_return std::unexpected(proxy_error(std::move(tunnel.error())));
        co_return std::move(*tunnel);
    }
    tcp::resolver resolver(strand);
    const auto port = std::to_string(url.port);
    auto [rec, results] = co_await resolver.async_resolve(url.host, port, use_tuple);
    boost::system::error_code ec = rec;
    tcp::socket socket(strand);
    if (!ec) std::tie(ec, std::ignore) = co_await asio::async_connect(socket, results, use_tuple);
    if (ec) {
        if (ec != asio::error::operation_aborted && config.proxy_provider) config.proxy_provider->mark_proxy_failed();
        co_return std::unexpected(transport(ec, WsErrorKind::Connect));
    }
    socket.set_option(tcp::no_delay(true));
    co_return std::move(socket);
}

// Upgrade failures: a refused upgrade is the venue's answer either way;
// otherwise over a proxy they are the proxy road's WebSocket error, directly
// a Transport error (road failures also tell the provider).
WsClientError upgrade_failure(const WsClientConfig& config, bool proxied, const boost::system::error_code& ec,
                              const websocket::response_type& response) {
    if (ec == websocket::error::upgrade_declined) return upgrade_refused(ec, response);
    if (ec == beast::error::timeout) return transport(ec, WsErrorKind::TimedOut);
    if (proxied) return proxy_error({ProxyConnectError::WebSocket{ec.message()}});
    if (ec != asio::error::operation_aborted && is_road_failure(ec) && config.proxy_provider)
        config.proxy_provider->mark_proxy_failed();
    const bool malformed = is_websocket_error(ec) || (is_http_error(ec) && ec != beast::http::error::end_of_stream);
    return transport(ec, malformed ? WsErrorKind::Protocol : WsErrorKind::Transport);
}

WsClientError tls_failure(const WsClientConfig& config, bool proxied, const boost::system::error_code& ec) {
    if (proxied) return proxy_error({ProxyConnectError::Tls{ec.message()}});
    if (ec != asio::error::operation_aborted && config.proxy_provider) config.proxy_provider->mark_proxy_failed();
    return transport(ec, WsErrorKind::TlsHandshake);
}

template <class Ws>
asio::awaitable<std::expected<std::shared_ptr<WsConnection::Impl>, WsClientError>> upgrade(
    Strand strand, std::unique_ptr<Ws> ws, WsClientConfig config, bool proxied, std::shared_ptr<ssl::context> tls) {
    decorate(*ws, config.extra_headers);
    set_beast_timeout(*ws, config.time_limits.connect);
    websocket::response_type response;
    auto [ec] = co_await ws->async_handshake(response, host_header(config.url), config.url.target, use_tuple);
    if (ec) co_return std::unexpected(upgrade_failure(config, proxied, ec, response));
    set_beast_timeout(*ws, config.time_limits.close);
    ws->next_layer().set_close_limit(config.time_limits.close);
    co_return start_session(std::move(strand), std::move(ws), std::move(config), std::move(tls));
}

asio::awaitable<std::expected<std::shared_ptr<WsConnection::Impl>, WsClientError>> open(
    Strand strand, WsClientConfig config, std::optional<ProxyEndpoint> proxy) {
    const bool proxied = proxy.has_value();
    if (lg().enabled(quelt_core::util::log::Level::debug))
        lg().debug("Connecting websocket", {{"host", config.url.host},
                                            {"port", config.url.port},
                                            {"proxy", proxy ? proxy_label(*proxy) : std::string("direct")}});
    auto socket = co_await dial(strand, config, proxy);
    if (!socket) co_return std::unexpected(std::move(socket.error()));

    if (!config.url.tls)
        co_return co_await upgrade(strand, std::make_unique<PlainWs>(std::move(*socket)), std::move(config), proxied,
                                   nullptr);

    auto context = tls_context_for(config.trusted_ca_pem);
    if (!context) {
        co_return std::unexpected(proxied ? proxy_error({ProxyConnectError::Tls{context.error().to_string()}})
                                          : context.error());
    }
    auto ws = std::make_unique<TlsWs>(std::move(*socket), **context);
    auto& tls = ws->next_layer().next_layer();
    boost::system::error_code ec;
    tls.set_verify_callback(ssl::host_name_verification(config.url.host), ec);
    // Server names are for DNS names only; an address is checked against
    // the certificate's IP entries instead.
    const bool name_needed = !is_ip_literal(config.url.host);
    if (!ec && name_needed && !SSL_set_tlsext_host_name(tls.native_handle(), config.url.host.c_str()))
        ec = boost::system::error_code(static_cast<int>(::ERR_get_error()), asio::error::get_ssl_category());
    if (ec) co_return std::unexpected(tls_failure(config, proxied, ec));
    std::tie(ec) = co_await tls.async_handshake(ssl::stream_base::client, use_tuple);
    if (ec) co_return std::unexpected(tls_failure(config, proxied, ec));
    co_return co_await upgrade(strand, std::move(ws), std::move(config), proxied, std::move(*context));
}

using Opened = std::expected<std::shared_ptr<WsConnection::Impl>, WsClientError>;

// The connect and its limit, on the connection's strand. A connection that
// opens after the limit ran out is shut down when the race is dropped.
struct OpenRace {
    explicit OpenRace(Strand strand) : done(std::move(strand)) {}
    OpenRace(const OpenRace&) = delete;
    OpenRace& operator=(const OpenRace&) = delete;
    ~OpenRace() {
        if (result && *result) (**result)->shutdown();
    }

    asio::steady_timer done;
    std::optional<Opened> result;
};

asio::awaitable<void> open_into(std::shared_ptr<OpenRace> race, Strand strand, WsClientConfig config,
                                std::optional<ProxyEndpoint> proxy) {
    auto opened = co_await open(std::move(strand), std::move(config), std::move(proxy));
    race->result = std::move(opened);
    race->done.cancel();
}

// Runs on the strand. Resolving, dialling, the proxy, TLS and the upgrade
// share one limit: whichever step hangs, the caller hears TimedOut when it
// runs out, and the connect is cancelled.
asio::awaitable<Opened> open_within(Strand strand, WsClientConfig config) {
    const auto proxy = config.proxy_provider ? config.proxy_provider->current_stream_proxy() : std::nullopt;
    const auto limit = config.time_limits.connect;
    if (limit.count() <= 0) co_return co_await open(std::move(strand), std::move(config), proxy);
    const auto provider = proxy ? nullptr : config.proxy_provider;
    auto race = std::make_shared<OpenRace>(strand);
    race->done.expires_after(limit);
    auto task = quelt_core::util::spawn_owned(strand, open_into(race, strand, std::move(config), proxy));
    boost::system::error_code ec;
    if (!race->result) std::tie(ec) = co_await race->done.async_wait(use_tuple);
    if (race->result) {
        auto opened = std::move(*race->result);
        race->result.reset();
        co_return opened;
    }
    // Cancelled by the caller, not by the connect finishing.
    if (ec) co_return std::unexpected(transport(ec));
    // A road that does not answer in time is a failing road.
    if (provider) provider->mark_proxy_failed();
    co_return std::unexpected(timed_out("connection not open within " + duration_text(limit)));
}
}  // namespace

std::expected<WsUrl, std::string> parse_ws_url(std::string_view text) {
    auto parsed = boost::urls::parse_uri(text);
    if (!parsed) return std::unexpected(parsed.error().message());
    WsUrl url;
    const auto scheme = parsed->scheme();
    if (scheme == "wss") url.tls = true;
    else if (scheme == "ws") url.tls = false;
    else return std::unexpected("URL scheme not supported: '" + std::string(scheme) + "'");
    url.host = parsed->host_type() == boost::urls::host_type::ipv6 ? std::string(parsed->encoded_host_address())
                                                                    : std::string(parsed->encoded_host());
    if (url.host.starts_with('[') && url.host.ends_with(']')) url.host = url.host.substr(1, url.host.size() - 2);
    if (parsed->has_port() && !parsed->port().empty()) {
        const auto number = parsed->port_number();
        if (number == 0 && parsed->port() != "0") return std::unexpected(std::string("invalid port number"));
        url.port = number;
    } else {
        url.port = url.tls ? 443 : 80;
    }
    url.target = std::string(parsed->encoded_path());
    if (url.target.empty()) url.target = "/";
    if (parsed->has_query()) url.target += "?" + std::string(parsed->encoded_query());
    return url;
}

namespace {

std::string_view kind_name(WsErrorKind kind) {
    switch (kind) {
        case WsErrorKind::Connect: return "Connect";
        case WsErrorKind::TlsHandshake: return "TlsHandshake";
        case WsErrorKind::UpgradeRefused: return "UpgradeRefused";
        case WsErrorKind::TimedOut: return "TimedOut";
        case WsErrorKind::ClosedByPeer: return "ClosedByPeer";
        case WsErrorKind::Protocol: return "Protocol";
        case WsErrorKind::Transport: return "Transport";
        case WsErrorKind::Decode: return "Decode";
    }
    return "Transport";
}

std::string quoted(std::string_view text) {
    std::string out;
    quelt_core::codec::append_debug_string(out, text);
    return out;
}

// A close with a code other than the normal one says why; the normal one
// says no more than that the connection was closed.
bool close_says_why(const WsClientError::ConnectionClosed& e) { return e.close_code != 0 && e.close_code != 1000; }

}  // namespace

WsErrorKind WsClientError::error_kind() const {
    return std::visit(Overloaded{
                          [](const Transport& e) { return e.kind; },
                          [](const Deserialization&) { return WsErrorKind::Decode; },
                          [](const ProtobufDecode&) { return WsErrorKind::Decode; },
                          [](const ConnectionClosed&) { return WsErrorKind::ClosedByPeer; },
                          [](const ProxyError& e) {
                              return std::holds_alternative<ProxyConnectError::Tls>(e.source.kind)
                                         ? WsErrorKind::TlsHandshake
                                         : WsErrorKind::Connect;
                          },
                      },
                      kind);
}

std::uint16_t WsClientError::http_status() const {
    const auto* e = std::get_if<Transport>(&kind);
    return e ? e->http_status : 0;
}

std::optional<std::chrono::seconds> WsClientError::retry_after() const {
    const auto* e = std::get_if<Transport>(&kind);
    return e ? e->retry_after : std::nullopt;
}

std::string WsClientError::to_string() const {
    return std::visit(Overloaded{
                          [](const Transport& e) { return "WebSocket transport error: " + e.message; },
                          [](const Deserialization& e) {
                              return "JSON deserialization error: " + e.error + ". Raw text: " + e.raw_text;
                          },
                          [](const ProtobufDecode& e) { return "Protobuf decode error: " + e.message; },
                          [](const ConnectionClosed& e) {
                              std::string text = "WebSocket connection was closed";
                              if (!close_says_why(e)) return text;
                              text += fmt::format(" (code {}", e.close_code);
                              if (!e.reason.empty()) text += ": " + e.reason;
                              return text + ")";
                          },
                          [](const ProxyError& e) { return e.source.to_string(); },
                      },
                      kind);
}

std::string WsClientError::debug_string() const {
    return std::visit(Overloaded{
                          [](const Transport& e) {
                              if (e.kind == WsErrorKind::Transport) return "Transport(" + e.message + ")";
                              std::string text = fmt::format("Transport {{ kind: {}", kind_name(e.kind));
                              if (e.http_status != 0) text += fmt::format(", http_status: {}", e.http_status);
                              if (e.retry_after) text += fmt::format(", retry_after: {}s", e.retry_after->count());
                              return text + ", message: " + quoted(e.message) + " }";
                          },
                          [](const Deserialization& e) {
                              return "Deserialization { error: " + e.error + ", raw_text: \"" + e.raw_text + "\" }";
                          },
                          [](const ProtobufDecode& e) { return "ProtobufDecode(" + e.message + ")"; },
                          [](const ConnectionClosed& e) {
                              if (!close_says_why(e)) return std::string("ConnectionClosed");
                              return fmt::format("ConnectionClosed {{ close_code: {}, reason: {} }}", e.close_code,
                                                 quoted(e.reason));
                          },
                          [](const ProxyError& e) { return "ProxyError(" + e.source.debug_string() + ")"; },
                      },
                      kind);
}

WsConnection::WsConnection(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
WsConnection::WsConnection(WsConnection&&) noexcept = default;
WsConnection& WsConnection::operator=(WsConnection&& other) noexcept {
    if (this != &other) {
        if (impl_) impl_->shutdown();
        impl_ = std::move(other.impl_);
    }
    return *this;
}
WsConnection::~WsConnection() {
    if (impl_) impl_->shutdown();
}

asio::awaitable<std::optional<WsItem>> WsConnection::next() {
    auto impl = impl_;
    if (!impl || impl->consumer_done) co_return std::nullopt;
    // Taken apart by hand: g++ 12 mishandles a structured binding's element
    // returned from a coroutine.
    auto received = co_await impl->items.async_receive(use_tuple);
    std::optional<WsItem> item = std::move(std::get<1>(received));
    // A wait cancelled by its caller (a silence limit) ends nothing: the
    // item, if one was on its way, stays queued for the next call.
    if (const auto& ec = std::get<0>(received);
        ec == asio::error::operation_aborted || ec == asio::experimental::error::channel_cancelled)
        co_return std::nullopt;
    if (std::get<0>(received) || !item) {
        impl->consumer_done = true;
        co_return std::nullopt;
    }
    if (const auto bytes = payload_bytes(*item); bytes > 0) impl->bytes_taken(bytes);
    co_return item;
}

std::size_t WsConnection::queued_bytes() const { return impl_ ? impl_->queued_bytes.load() : 0; }

std::expected<void, WsClientError> WsConnection::send(WsOutgoing message, std::string tag) {
    // A refused post means the outbox is already closed: the message would
    // vanish without a word, so its caller hears of it now.
    if (!impl_ || impl_->ended || !impl_->post_send(std::move(message), std::move(tag)))
        return std::unexpected(WsClientError{WsClientError::ConnectionClosed{}});
    return {};
}

asio::awaitable<std::expected<WsConnection, WsClientError>> ws_client_connect(WsClientConfig config) {
    if (!std::ranges::all_of(config.extra_headers, is_valid_header))
        co_return std::unexpected(WsClientError{WsClientError::Transport{"invalid HTTP header in upgrade request"}});
    const auto executor = co_await asio::this_coro::executor;
    Strand strand = asio::make_strand(executor);
    auto opened = co_await asio::co_spawn(strand, open_within(strand, std::move(config)), asio::use_awaitable);
    if (!opened) co_return std::unexpected(std::move(opened.error()));
    co_return WsConnection(std::move(*opened));
}

}  // namespace exchange_core::ws
