#pragma once

#include <atomic>
#include <chrono>
#include <exception>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>

#include "core/util/async_test_support.h"
#include "exchange_core/proxy_provider.h"

namespace exchange_core_test {

namespace detail {
template <class T>
boost::asio::awaitable<void> deliver(boost::asio::awaitable<T> task, std::shared_ptr<std::promise<T>> promise) {
    promise->set_value(co_await std::move(task));
}
}  // namespace detail

// Runs a coroutine on `executor` and waits for its result with a deadline,
// so a client that hangs fails the test instead of stalling it.
template <class T>
std::optional<T> run_on(const boost::asio::any_io_executor& executor, boost::asio::awaitable<T> task,
                        std::chrono::milliseconds limit = quelt_test::async_deadline) {
    auto promise = std::make_shared<std::promise<T>>();
    auto future = promise->get_future();
    boost::asio::co_spawn(executor, detail::deliver(std::move(task), promise), [promise](std::exception_ptr e) {
        if (e) promise->set_exception(e);
    });
    if (future.wait_for(limit) != std::future_status::ready) return std::nullopt;
    return future.get();
}

// A provider whose answer the test sets, counting what the client asked.
class CountingProvider final : public exchange_core::ProxyProvider {
public:
    explicit CountingProvider(std::optional<exchange_core::ProxyEndpoint> endpoint = std::nullopt)
        : endpoint_(std::move(endpoint)) {}

    std::optional<exchange_core::ProxyEndpoint> current_stream_proxy() override {
        ++asked;
        std::lock_guard lock(mutex_);
        return endpoint_;
    }
    void mark_proxy_failed() override { ++failed; }
    void report_proxy_result(bool success) override { if (!success) ++reported_failures; }
    std::vector<std::optional<exchange_core::ProxyEndpoint>> candidate_proxy_endpoints() override {
        std::lock_guard lock(mutex_);
        return {endpoint_};
    }

    void set(std::optional<exchange_core::ProxyEndpoint> endpoint) {
        std::lock_guard lock(mutex_);
        endpoint_ = std::move(endpoint);
    }

    std::atomic<int> asked{0};
    std::atomic<int> failed{0};
    std::atomic<int> reported_failures{0};

private:
    std::mutex mutex_;
    std::optional<exchange_core::ProxyEndpoint> endpoint_;
};

}  // namespace exchange_core_test
