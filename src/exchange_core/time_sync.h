#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <variant>

#include <boost/asio/awaitable.hpp>

#include "core/util/clock.h"
#include "core/util/task.h"

namespace exchange_core::time_sync {

// The venue's clock as its server-time request reports it.
using ServerTime = std::chrono::sys_time<std::chrono::nanoseconds>;
// Venue time minus local time.
using Offset = std::chrono::nanoseconds;

// A venue client's own error, boxed so that any venue's provider fits.
struct TimeProviderError {
    std::string text;   // its Display text
    std::string debug;  // its Debug text

    template <class E>
    static TimeProviderError from(const E& error) {
        return TimeProviderError{error.to_string(), error.debug_string()};
    }

    std::string to_string() const { return text; }
    std::string debug_string() const { return debug; }
};

// Asks the venue for its current time; called once per sample.
using ServerTimeProvider = std::function<boost::asio::awaitable<std::expected<ServerTime, TimeProviderError>>()>;

struct TimeSyncError {
    struct NoSuccessfulMeasurements {};
    struct ProviderError { TimeProviderError source; };
    struct TimeConversion {};

    std::variant<NoSuccessfulMeasurements, ProviderError, TimeConversion> kind;

    std::string to_string() const;     // Display text
    std::string debug_string() const;  // Debug text
};

// The offset as the refresh task and the signers share it.
struct OffsetCell {
    mutable std::shared_mutex lock;
    Offset value{0};

    Offset read() const {
        std::shared_lock guard(lock);
        return value;
    }
    void write(Offset offset) {
        std::unique_lock guard(lock);
        value = offset;
    }
};

// The slot of the background refresh; its own mutex, taken only to start
// and to stop the task.
struct TaskSlot {
    std::mutex lock;
    std::optional<quelt_core::util::TaskHandle> task;
};

// The measured offset between a venue's clock and ours, kept fresh in the
// background, so that signed requests carry a time the venue accepts.
// Exists only after a successful first measurement. Dropping it stops the
// refresh; the task holds the offset and the provider, never the TimeSync.
class TimeSync {
public:
    TimeSync(std::uint64_t samples, std::shared_ptr<OffsetCell> offset, std::shared_ptr<ServerTimeProvider> provider,
             std::shared_ptr<TaskSlot> task, std::optional<quelt_core::util::Duration> interval,
             std::shared_ptr<const quelt_core::util::Clock> clock);
    TimeSync(TimeSync&&) noexcept = default;
    TimeSync& operator=(TimeSync&& other) noexcept;
    TimeSync(const TimeSync&) = delete;
    TimeSync& operator=(const TimeSync&) = delete;
    ~TimeSync();

    std::uint64_t samples() const { return samples_; }
    Offset offset() const { return offset_->read(); }
    const std::optional<quelt_core::util::Duration>& interval() const { return interval_; }
    const quelt_core::util::Clock& clock() const { return *clock_; }

private:
    void stop();

    std::uint64_t samples_ = 0;
    std::shared_ptr<OffsetCell> offset_;
    std::shared_ptr<ServerTimeProvider> provider_;
    std::shared_ptr<TaskSlot> task_;
    std::optional<quelt_core::util::Duration> interval_;
    std::shared_ptr<const quelt_core::util::Clock> clock_;
};

// Every venue measures with five samples and refreshes hourly.
inline constexpr std::uint64_t default_samples = 5;
inline constexpr auto default_interval = std::chrono::seconds(3600);

// The process's real clock, shared without ownership.
[[nodiscard]] std::shared_ptr<const quelt_core::util::Clock> real_clock_handle();

// One measurement: `samples` requests one after another; the offset whose
// whole milliseconds are nearest zero wins (the earliest among equals).
[[nodiscard]] boost::asio::awaitable<std::expected<Offset, TimeSyncError>> time_sync_measure(
    std::shared_ptr<ServerTimeProvider> provider, std::uint64_t samples,
    std::shared_ptr<const quelt_core::util::Clock> clock);

// Measures again every `interval` (the first one interval after the start)
// and stores each success; a failure is logged and the old offset stays.
[[nodiscard]] boost::asio::awaitable<void> time_sync_refresh_task(quelt_core::util::Duration interval,
                                                                  std::uint64_t samples,
                                                                  std::shared_ptr<ServerTimeProvider> provider,
                                                                  std::shared_ptr<OffsetCell> offset,
                                                                  std::shared_ptr<const quelt_core::util::Clock> clock);

// Measures once and, with an interval, starts the refresh on a strand of
// the awaiting coroutine's executor. A failed measurement fails the start
// and leaves nothing running.
[[nodiscard]] boost::asio::awaitable<std::expected<TimeSync, TimeSyncError>> time_sync_start(
    ServerTimeProvider provider, std::uint64_t samples, std::optional<quelt_core::util::Duration> interval,
    std::shared_ptr<const quelt_core::util::Clock> clock = real_clock_handle());

// The venue's current time in milliseconds since the Unix epoch, rounded
// down. Cheap; any thread.
[[nodiscard]] std::int64_t time_sync_now(const TimeSync& sync);

}  // namespace exchange_core::time_sync
