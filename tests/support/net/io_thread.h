// Internal to the loopback fakes: included by their .cpp files only.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

namespace quelt_test::detail {

// Every open socket, timer and acceptor of one fake, so that stopping the fake
// ends each coroutine at its next await instead of waiting for its peer.
// Touched only on the fake's own thread.
class Closers {
public:
    using Id = std::uint64_t;

    // Once stopped, a new entry is closed at once: a connection accepted
    // while the fake shuts down must not keep the thread alive.
    Id add(std::function<void()> close);
    void remove(Id id);
    void close_all();
    bool stopped() const { return stopped_; }

private:
    std::map<Id, std::function<void()>> entries_;
    Id next_ = 0;
    bool stopped_ = false;
};

// Holds a closer entry for as long as the object it closes lives.
class CloserEntry {
public:
    CloserEntry(Closers& closers, std::function<void()> close)
        : closers_(&closers), id_(closers.add(std::move(close))) {}
    CloserEntry(const CloserEntry&) = delete;
    CloserEntry& operator=(const CloserEntry&) = delete;
    ~CloserEntry() { closers_->remove(id_); }

private:
    Closers* closers_;
    Closers::Id id_;
};

// One io_context run by a thread of its own; everything of one fake runs
// there, so the fake's connection state needs no strand.
class IoThread {
public:
    IoThread();
    IoThread(const IoThread&) = delete;
    IoThread& operator=(const IoThread&) = delete;
    ~IoThread();

    boost::asio::io_context& context() { return context_; }
    Closers& closers() { return closers_; }

    // Closes everything on the thread and waits for its coroutines to end; a
    // coroutine that ignores the close is cut off after a grace period so a
    // broken test still ends.
    void stop();

private:
    // Before the context: coroutines the context still holds at its
    // destruction remove their entries as they go.
    Closers closers_;
    boost::asio::io_context context_;
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work_;
    std::promise<void> finished_;
    std::future<void> finished_future_;
    std::thread thread_;
    bool stopped_ = false;
};

// Spawns a coroutine on the fake's thread; its failures are swallowed because
// the test learns about them from what the fake recorded.
void spawn(boost::asio::io_context& context, boost::asio::awaitable<void> task);

// What a fake records, written on its thread and read or awaited by the test
// thread: the lock and the wake-up sit beside the data they guard.
template <class T>
class Watched {
public:
    template <class F>
    void update(F&& change) {
        {
            std::lock_guard lock(mutex_);
            change(value_);
        }
        changed_.notify_all();
    }

    template <class F>
    auto read(F&& look) const {
        std::lock_guard lock(mutex_);
        return look(value_);
    }

    template <class Pred>
    [[nodiscard]] bool wait(std::chrono::milliseconds timeout, Pred&& pred) const {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return pred(value_); });
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    T value_{};
};

// Opens a listening socket on 127.0.0.1 with a port the system picks.
[[nodiscard]] std::expected<void, std::string> listen_on_loopback(boost::asio::ip::tcp::acceptor& acceptor);

}  // namespace quelt_test::detail
