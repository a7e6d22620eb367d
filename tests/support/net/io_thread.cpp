#include "io_thread.h"

#include <exception>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>

namespace quelt_test::detail {

namespace asio = boost::asio;

Closers::Id Closers::add(std::function<void()> close) {
    if (stopped_) {
        close();
    }
    const auto id = next_++;
    entries_.emplace(id, std::move(close));
    return id;
}

void Closers::remove(Id id) { entries_.erase(id); }

void Closers::close_all() {
    stopped_ = true;
    // A close may end a coroutine that removes other entries, so run copies.
    std::vector<std::function<void()>> all;
    for (auto& [id, close] : entries_) all.push_back(close);
    for (auto& close : all) close();
}

IoThread::IoThread()
    : work_(asio::make_work_guard(context_)), finished_future_(finished_.get_future()) {
    thread_ = std::thread([this] {
        context_.run();
        finished_.set_value();
    });
}

IoThread::~IoThread() { stop(); }

void IoThread::stop() {
    if (stopped_) return;
    stopped_ = true;
    asio::post(context_, [this] { closers_.close_all(); });
    work_.reset();
    if (finished_future_.wait_for(std::chrono::seconds(2)) == std::future_status::timeout) {
        context_.stop();
    }
    thread_.join();
}

void spawn(asio::io_context& context, asio::awaitable<void> task) {
    asio::co_spawn(context, std::move(task), [](std::exception_ptr) {});
}

std::expected<void, std::string> listen_on_loopback(asio::ip::tcp::acceptor& acceptor) {
    boost::system::error_code ec;
    const asio::ip::tcp::endpoint endpoint(asio::ip::address_v4::loopback(), 0);
    acceptor.open(endpoint.protocol(), ec);
    if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) return std::unexpected("listen on 127.0.0.1: " + ec.message());
    return {};
}

}  // namespace quelt_test::detail
