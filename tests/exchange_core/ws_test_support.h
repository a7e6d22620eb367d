// Shared by the proxy tunnel and websocket tests: a runtime to run client
// coroutines on, with a deadline on every wait, a provider that counts, and
// readers of a connection's items.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include "core/util/runtime.h"
#include "exchange_core/proxy_provider.h"
#include "exchange_core/ws/connection.h"

namespace ws_test {

using namespace std::chrono_literals;

inline constexpr auto deadline = 10s;

// Two workers, so that a connection's coroutines and its consumer really
// run on different threads.
class Runner {
public:
    Runner() : runtime_(quelt_core::util::RuntimeOptions{.worker_threads = 2, .blocking_threads = 1}) {
        EXPECT_TRUE(runtime_.start().has_value());
    }

    boost::asio::any_io_executor executor() const { return runtime_.executor(); }

    // Runs the coroutine on the runtime and waits for it; none when it did
    // not finish within the deadline (the test then fails).
    template <class T>
    std::optional<T> run(boost::asio::awaitable<T> task, std::chrono::milliseconds limit = deadline) {
        auto done = boost::asio::co_spawn(runtime_.executor(), std::move(task), boost::asio::use_future);
        if (done.wait_for(limit) != std::future_status::ready) {
            ADD_FAILURE() << "coroutine did not finish within the deadline";
            return std::nullopt;
        }
        return done.get();
    }

private:
    quelt_core::util::Runtime runtime_;
};

// A fixed answer that counts how often a failure was marked.
class CountingProvider final : public exchange_core::ProxyProvider {
public:
    explicit CountingProvider(std::optional<exchange_core::ProxyEndpoint> endpoint = std::nullopt)
        : endpoint_(std::move(endpoint)) {}

    std::optional<exchange_core::ProxyEndpoint> current_stream_proxy() override {
        ++asked;
        return endpoint_;
    }
    void mark_proxy_failed() override { ++marked; }
    void report_proxy_result(bool) override {}
    std::vector<std::optional<exchange_core::ProxyEndpoint>> candidate_proxy_endpoints() override {
        return {endpoint_};
    }

    std::atomic<int> asked{0};
    std::atomic<int> marked{0};

private:
    std::optional<exchange_core::ProxyEndpoint> endpoint_;
};

// Polls `ready` until it holds or the deadline passes.
template <class Predicate>
[[nodiscard]] bool eventually(Predicate ready, std::chrono::milliseconds limit = deadline) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!ready()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::yield();
    }
    return true;
}

inline exchange_core::ProxyEndpoint loopback_proxy(std::uint16_t port, exchange_core::ProxyScheme scheme,
                                                   std::string username = {}, std::string password = {}) {
    return {"127.0.0.1:" + std::to_string(port), std::move(username), std::move(password), scheme};
}

// ---------------------------------------------------------------------------
// Reading a connection's items.

namespace wsc = exchange_core::ws;

// What a test reads of an item: "text:...", "binary:...", "not-sent:<tag>",
// or the error's debug text prefixed "error:".
inline std::string describe(const wsc::WsItem& item) {
    if (const auto* t = std::get_if<wsc::WsText>(&item)) return "text:" + t->text;
    if (const auto* b = std::get_if<wsc::WsBinary>(&item)) return "binary:" + b->data;
    if (const auto* n = std::get_if<wsc::WsCommandNotSent>(&item)) return "not-sent:" + n->tag;
    return "error:" + std::get<wsc::WsClientError>(item).debug_string();
}

struct Collected {
    std::vector<std::string> items;
    bool ended = false;  // the stream ended by itself (not the count)
};

// Collects items until the stream ends or `count` have come.
inline boost::asio::awaitable<Collected> collect(std::shared_ptr<wsc::WsConnection> connection,
                                                 std::size_t count = SIZE_MAX) {
    Collected got;
    while (got.items.size() < count) {
        auto item = co_await connection->next();
        if (!item) {
            got.ended = true;
            co_return got;
        }
        got.items.push_back(describe(*item));
    }
    co_return got;
}

inline boost::asio::awaitable<std::expected<std::shared_ptr<wsc::WsConnection>, wsc::WsClientError>> connect(
    wsc::WsClientConfig config) {
    auto opened = co_await wsc::ws_client_connect(std::move(config));
    if (!opened) co_return std::unexpected(opened.error());
    co_return std::make_shared<wsc::WsConnection>(std::move(*opened));
}

}  // namespace ws_test
