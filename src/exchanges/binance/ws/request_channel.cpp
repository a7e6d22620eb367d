#include "exchanges/binance/ws/request_channel.h"

#include <deque>
#include <mutex>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/util/log.h"
#include "core/util/task.h"

// g++ 12 pairs Asio's aligned coroutine-frame allocation with the frame's
// operator delete once a coroutine is inlined into its caller, and warns
// about a mismatch that is not there (the frame's delete frees with free()).
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace binance::ws {

namespace asio = boost::asio;
using exchange_core::ws::WsClientError;
using exchange_core::ws::WsCommandNotSent;
using exchange_core::ws::WsConnection;
using exchange_core::ws::WsItem;
using exchange_core::ws::WsOutgoing;
using exchange_core::ws::WsText;

namespace {

const quelt_core::util::log::Logger& writer_log() {
    static const auto& logger = quelt_core::util::log::logger("exchange_core::ws");
    return logger;
}

template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};

BinanceWsApiReply not_sent_reply(std::string id, WsClientError error) {
    return {std::move(id), std::unexpected(binance_ws_error(std::move(error)))};
}

}  // namespace

// Requests between the adapter's order operations and the connection's
// command source. The lock guards the queue and the waker; the waker only
// posts to the source's strand.
struct BinanceCommandQueue {
    explicit BinanceCommandQueue(std::size_t cap) : capacity(cap) {}

    bool push(BinanceWsApiRequest request) {
        std::function<void()> wake;
        {
            std::lock_guard lock(mutex);
            if (closed || items.size() >= capacity) return false;
            items.push_back(std::move(request));
            wake = waker;
        }
        if (wake) wake();
        return true;
    }

    void close() {
        std::function<void()> wake;
        {
            std::lock_guard lock(mutex);
            closed = true;
            wake = waker;
        }
        if (wake) wake();
    }

    // The next request; none with `ended` false while the channel is open
    // and empty.
    std::optional<BinanceWsApiRequest> pop(bool& ended) {
        std::lock_guard lock(mutex);
        ended = closed && items.empty();
        if (items.empty()) return std::nullopt;
        auto front = std::move(items.front());
        items.pop_front();
        return front;
    }

    std::deque<BinanceWsApiRequest> close_and_drain() {
        std::lock_guard lock(mutex);
        closed = true;
        return std::exchange(items, {});
    }

    void set_waker(std::function<void()> wake) {
        std::lock_guard lock(mutex);
        waker = std::move(wake);
    }

    std::mutex mutex;
    std::deque<BinanceWsApiRequest> items;
    std::size_t capacity;
    bool closed = false;
    std::function<void()> waker;
};

bool BinanceCommandSender::send(BinanceWsApiRequest request) const { return queue_->push(std::move(request)); }

void BinanceCommandSender::close() const { queue_->close(); }

bool BinanceCommandSender::is_closed() const {
    std::lock_guard lock(queue_->mutex);
    return queue_->closed;
}

std::pair<BinanceCommandSender, BinanceCommandReceiver> binance_command_channel(std::size_t capacity) {
    auto queue = std::make_shared<BinanceCommandQueue>(capacity);
    return {BinanceCommandSender(queue), BinanceCommandReceiver(queue)};
}

BinanceSignedCommands binance_ws_api_sign_commands(BinanceCommandReceiver receiver, BinanceCredentials credentials,
                                                   VenueClock clock) {
    return {std::move(receiver), std::move(credentials), std::move(clock)};
}

WsOutgoing binance_ws_api_ping_request() {
    return WsOutgoing::text(binance_ws_api_request_json({"ping", BinanceWsApiMethod::Ping, {}}));
}

std::optional<BinanceWsApiItem> binance_ws_api_map_reply(WsItem item) {
    return std::visit(
        Overloaded{
            [](WsClientError& e) -> std::optional<BinanceWsApiItem> {
                return std::unexpected(binance_ws_error(std::move(e)));
            },
            [](WsCommandNotSent& e) -> std::optional<BinanceWsApiItem> {
                return not_sent_reply(std::move(e.tag), std::move(e.error));
            },
            [](exchange_core::ws::WsBinary&) -> std::optional<BinanceWsApiItem> { return std::nullopt; },
            [](WsText& text) -> std::optional<BinanceWsApiItem> {
                auto response = parse_binance_ws_api_response(text.text);
                if (!response)
                    return std::unexpected(binance_undecodable_frame(std::move(response.error()), text.text));
                if (response->error)
                    return BinanceWsApiReply{std::move(response->id),
                                             std::unexpected(binance_api_error(response->error->code,
                                                                               response->error->msg))};
                if (response->result) return BinanceWsApiReply{std::move(response->id), std::move(response->result)};
                if (response->id == "ping") return BinanceWsApiReply{std::move(response->id), std::nullopt};
                return std::nullopt;
            },
        },
        item);
}

// What the consumer's handle and the command source share. The source takes,
// signs and sends a command under `lock`, and the end of the stream drains
// the channel under it: each command is either handed to the websocket or
// comes back to the consumer as not sent, none is in between.
struct BinanceWsApiStream::Impl {
    explicit Impl(WsConnection c) : connection(std::move(c)) {}

    // Ends the command side: nothing more is sent, and every command not
    // handed to the websocket comes back to the consumer. The channel is
    // closed first, so the adapter is refused at once from here on.
    void finish() {
        if (finished) return;
        finished = true;
        if (commands) commands->close();
        {
            std::lock_guard guard(lock);
            ended = true;
            if (commands)
                for (auto& request : commands->close_and_drain())
                    push_unsent(
                        not_sent_reply(std::move(request.id), WsClientError{WsClientError::ConnectionClosed{}}));
        }
        source.cancel();
        take_unsent();
    }

    void push_unsent(BinanceWsApiItem item) {
        std::lock_guard guard(unsent_lock);
        unsent.push_back(std::move(item));
    }

    void take_unsent() {
        std::lock_guard guard(unsent_lock);
        for (auto& item : unsent) pending.push_back(std::move(item));
        unsent.clear();
    }

    WsConnection connection;
    std::shared_ptr<BinanceCommandQueue> commands;
    quelt_core::util::TaskHandle source;

    std::mutex lock;
    bool ended = false;
    // Taken inside `lock` or alone: the consumer waits for a send in progress
    // only when it ends the stream.
    std::mutex unsent_lock;
    std::deque<BinanceWsApiItem> unsent;

    // The consumer's side only.
    std::deque<BinanceWsApiItem> pending;
    bool finished = false;
};

namespace {

// Takes one command at a time, signs it with the time of that moment and
// hands it to the websocket; the next is taken only after that.
asio::awaitable<void> command_source(std::weak_ptr<BinanceWsApiStream::Impl> weak, BinanceSignedCommands commands) {
    const auto strand = co_await asio::this_coro::executor;
    auto timer = std::make_shared<asio::steady_timer>(strand);
    auto queue = commands.receiver.queue();
    queue->set_waker([weak_timer = std::weak_ptr(timer), strand] {
        asio::post(strand, [weak_timer] {
            if (auto t = weak_timer.lock()) t->cancel();
        });
    });
    for (;;) {
        bool idle = false;
        {
            auto impl = weak.lock();
            if (!impl) co_return;
            std::lock_guard guard(impl->lock);
            if (impl->ended) co_return;
            bool drained = false;
            auto request = queue->pop(drained);
            if (drained) co_return;  // the connection goes on reading and pinging
            if (!request) {
                idle = true;
            } else {
                binance_ws_api_sign(*request, commands.credentials, commands.clock());
                auto sent = impl->connection.send(WsOutgoing::text(binance_ws_api_request_json(*request)), request->id);
                if (!sent) {
                    writer_log().warn("Failed to send command",
                                      {{"error", sent.error().to_string()}, {"id", request->id}});
                    impl->push_unsent(not_sent_reply(std::move(request->id), std::move(sent.error())));
                }
            }
        }
        if (!idle) continue;
        timer->expires_at(asio::steady_timer::time_point::max());
        co_await timer->async_wait(asio::as_tuple(asio::use_awaitable));
        const auto state = co_await asio::this_coro::cancellation_state;
        if (state.cancelled() != asio::cancellation_type::none) co_return;
    }
}

}  // namespace

BinanceWsApiStream::BinanceWsApiStream(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
BinanceWsApiStream::BinanceWsApiStream(BinanceWsApiStream&&) noexcept = default;
BinanceWsApiStream& BinanceWsApiStream::operator=(BinanceWsApiStream&&) noexcept = default;
BinanceWsApiStream::~BinanceWsApiStream() {
    if (impl_) impl_->source.cancel();
}

asio::awaitable<std::optional<BinanceWsApiItem>> BinanceWsApiStream::next() {
    auto impl = impl_;
    for (;;) {
        if (!impl->pending.empty()) {
            auto item = std::move(impl->pending.front());
            impl->pending.pop_front();
            co_return item;
        }
        if (impl->finished) {
            impl->take_unsent();
            if (!impl->pending.empty()) continue;
            co_return std::nullopt;
        }
        {
            // A command the websocket refused at once never reaches the
            // connection's items; hand it over before waiting for them.
            impl->take_unsent();
            if (!impl->pending.empty()) continue;
        }
        auto item = co_await impl->connection.next();
        if (!item) {
            impl->finish();
            continue;
        }
        const auto* error = std::get_if<WsClientError>(&*item);
        if (error && error->is_fatal()) {
            // The unsent commands first: the fatal item is the last.
            impl->finish();
            auto mapped = binance_ws_api_map_reply(std::move(*item));
            if (mapped) impl->pending.push_back(std::move(*mapped));
            continue;
        }
        if (auto mapped = binance_ws_api_map_reply(std::move(*item))) co_return std::move(*mapped);
    }
}

asio::awaitable<std::expected<WsConnection, BinanceError>> binance_ws_open(
    std::string address, BinanceWsSettings settings, std::chrono::milliseconds venue_ping_interval,
    std::optional<exchange_core::ws::KeepAlive> keep_alive) {
    auto url = exchange_core::ws::parse_ws_url(address);
    if (!url) co_return std::unexpected(BinanceError{BinanceError::Url{std::move(url.error())}});
    exchange_core::ws::WsClientConfig config;
    config.url = std::move(*url);
    config.keep_alive = std::move(keep_alive);
    config.proxy_provider = std::move(settings.proxy_provider);
    config.trusted_ca_pem = std::move(settings.trusted_ca_pem);
    config.time_limits = settings.time_limits.value_or(exchange_core::ws::ws_time_limits(venue_ping_interval));
    auto connection = co_await exchange_core::ws::ws_client_connect(std::move(config));
    if (!connection) co_return std::unexpected(binance_ws_error(std::move(connection.error())));
    co_return std::move(*connection);
}

asio::awaitable<std::expected<BinanceWsApiStream, BinanceError>> binance_ws_api_connect(
    std::string address, BinanceWsSettings settings, std::optional<BinanceSignedCommands> commands) {
    exchange_core::ws::KeepAlive ping{&binance_ws_api_ping_request, binance_ws_api_ping_period};
    // Both markets' request connections hear at least every 20 s: the
    // answer to this ping.
    auto connection = co_await binance_ws_open(std::move(address), std::move(settings), binance_ws_api_ping_period,
                                               std::move(ping));
    if (!connection) co_return std::unexpected(std::move(connection.error()));
    auto impl = std::make_shared<BinanceWsApiStream::Impl>(std::move(*connection));
    if (commands) {
        impl->commands = commands->receiver.queue();
        quelt_core::util::Strand strand = asio::make_strand(co_await asio::this_coro::executor);
        impl->source = quelt_core::util::spawn_owned(std::move(strand), command_source(impl, std::move(*commands)));
    }
    co_return BinanceWsApiStream(std::move(impl));
}

std::string binance_spot_ws_api_address(const BinanceEndpoints& endpoints) {
    return endpoints.spot_ws_api + "/ws-api/v3";
}

std::string binance_futures_ws_api_address(const BinanceEndpoints& endpoints) {
    return endpoints.futures_ws_api + "/ws-fapi/v1";
}

}  // namespace binance::ws
