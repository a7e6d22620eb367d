#pragma once

#include <cstddef>
#include <expected>
#include <memory>
#include <string>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/strand.hpp>

namespace quelt_core::util {

// The executor every connection's coroutines share: its reader, writer and
// keep-alive touch one socket, so they must not run at once.
using Strand = boost::asio::strand<boost::asio::any_io_executor>;

struct RuntimeOptions {
    // Threads running the event loop; 0 means one per processor.
    std::size_t worker_threads = 0;
    // Threads of the blocking pool, for work that must not hold a worker
    // (file writes); 0 means 2.
    std::size_t blocking_threads = 0;
};

// The process's async runtime: one event loop run by a pool of worker
// threads, and a separate pool for blocking work. An exception escaping a
// handler on any of its threads goes to the panic hook and the thread goes on.
// Destroying the runtime stops and joins it; every TaskHandle and strand
// made from it must be gone by then.
class Runtime {
public:
    explicit Runtime(RuntimeOptions options = {});
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // Starts the worker and blocking threads; a second call does nothing.
    // Fails when the system refuses a thread (the threads already started
    // are stopped again).
    [[nodiscard]] std::expected<void, std::string> start();

    // Makes the workers return as soon as their current handlers end; work
    // still queued is dropped when the runtime is destroyed. Any thread.
    void stop();

    // Waits for every thread to end. Never from a runtime thread.
    void join();

    [[nodiscard]] boost::asio::any_io_executor executor() const;
    [[nodiscard]] boost::asio::any_io_executor blocking_executor() const;
    [[nodiscard]] Strand make_strand() const;
    [[nodiscard]] std::size_t worker_count() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace quelt_core::util
