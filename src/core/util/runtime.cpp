#include "core/util/runtime.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include "core/util/panic.h"

namespace asio = boost::asio;

namespace quelt_core::util {
namespace {

std::size_t resolve_worker_count(std::size_t asked) {
    if (asked != 0) return asked;
    return std::max<std::size_t>(1, std::thread::hardware_concurrency());
}

// An event loop and the guard that keeps it running while idle. The blocking
// pool is one too, rather than an asio::thread_pool, because that pool's
// threads terminate the process on a throwing handler without telling the
// panic hook.
struct Loop {
    std::string_view name;
    std::size_t thread_count;
    asio::io_context io;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> keep_running;

    Loop(std::string_view loop_name, std::size_t threads)
        : name(loop_name),
          thread_count(threads),
          io(static_cast<int>(threads)),
          keep_running(asio::make_work_guard(io)) {}

    // run() leaves by exception when a handler throws; the loop is still
    // sound afterwards, so the thread reports and runs on.
    void run() {
        for (;;) {
            try {
                io.run();
                return;
            } catch (...) {
                report_panic(std::current_exception(), name);
            }
        }
    }

    void stop() {
        keep_running.reset();
        io.stop();
    }
};

}  // namespace

struct Runtime::Impl {
    Loop workers;
    Loop blocking;
    std::mutex mutex;  // guards threads and started
    std::vector<std::thread> threads;
    bool started = false;

    Impl(std::size_t worker_threads, std::size_t blocking_threads)
        : workers("runtime worker", worker_threads), blocking("blocking pool", blocking_threads) {}

    void launch(Loop& loop) {
        for (std::size_t i = 0; i < loop.thread_count; ++i) {
            threads.emplace_back([&loop] { loop.run(); });
        }
    }
};

Runtime::Runtime(RuntimeOptions options)
    : impl_(std::make_unique<Impl>(resolve_worker_count(options.worker_threads),
                                   options.blocking_threads == 0 ? 2 : options.blocking_threads)) {}

Runtime::~Runtime() {
    stop();
    join();
}

std::expected<void, std::string> Runtime::start() {
    std::lock_guard lock(impl_->mutex);
    if (impl_->started) return {};
    impl_->started = true;
    try {
        impl_->threads.reserve(impl_->workers.thread_count + impl_->blocking.thread_count);
        impl_->launch(impl_->workers);
        impl_->launch(impl_->blocking);
    } catch (const std::system_error& e) {
        // The threads that did start leave at once; join() collects them.
        impl_->workers.stop();
        impl_->blocking.stop();
        return std::unexpected(std::string("runtime thread: ") + e.what());
    }
    return {};
}

void Runtime::stop() {
    // The work guards are not thread-safe; two threads may stop at once.
    std::lock_guard lock(impl_->mutex);
    impl_->workers.stop();
    impl_->blocking.stop();
}

void Runtime::join() {
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(impl_->mutex);
        threads.swap(impl_->threads);
    }
    for (auto& t : threads) {
        if (t.joinable()) t.join();
    }
}

asio::any_io_executor Runtime::executor() const {
    return impl_->workers.io.get_executor();
}

asio::any_io_executor Runtime::blocking_executor() const {
    return impl_->blocking.io.get_executor();
}

Strand Runtime::make_strand() const {
    return Strand(asio::any_io_executor(impl_->workers.io.get_executor()));
}

std::size_t Runtime::worker_count() const {
    return impl_->workers.thread_count;
}

}  // namespace quelt_core::util
