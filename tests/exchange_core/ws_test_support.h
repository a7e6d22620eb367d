// Shared by the proxy tunnel and websocket tests: a runtime to run client
// coroutines on, with a deadline on every wait, and a provider that counts.
#pragma once

#include <atomic>
#include <chrono>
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

}  // namespace ws_test
