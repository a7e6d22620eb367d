#pragma once

#include <chrono>
#include <exception>
#include <expected>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

namespace support_test {

// Runs a client coroutine on the test's thread until it ends or the limit
// passes, so a fake that misbehaves fails the test instead of hanging it.
template <class T>
std::expected<T, std::string> run_with_deadline(boost::asio::awaitable<T> task,
                                                std::chrono::milliseconds limit = std::chrono::seconds(3)) {
    boost::asio::io_context context;
    std::optional<std::expected<T, std::string>> result;
    boost::asio::co_spawn(context, std::move(task), [&](std::exception_ptr e, T value) {
        if (!e) {
            result = std::move(value);
            return;
        }
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& x) {
            result = std::unexpected(std::string("exception: ") + x.what());
        }
    });
    context.run_for(limit);
    if (!result) return std::unexpected(std::string("deadline passed"));
    return std::move(*result);
}

}  // namespace support_test
