#include "exchange_core/time_sync.h"

#include <cstdlib>
#include <limits>
#include <vector>

#include <boost/asio/cancellation_state.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/system/system_error.hpp>
#include <fmt/format.h>

#include "core/util/log.h"

namespace exchange_core::time_sync {

namespace {

namespace asio = boost::asio;
using quelt_core::util::Clock;
using quelt_core::util::Duration;

const quelt_core::util::log::Logger& lg() {
    static auto& logger = quelt_core::util::log::logger("exchange_core::time_sync");
    return logger;
}

template <class... F>
struct Overload : F... {
    using F::operator()...;
};

// A cancelled refresh ends quietly: a provider that failed because its
// task is being stopped is no failed measurement.
asio::awaitable<void> end_if_cancelled() {
    auto state = co_await asio::this_coro::cancellation_state;
    if (state.cancelled() != asio::cancellation_type::none)
        throw boost::system::system_error(asio::error::operation_aborted);
}

// (server + half) - local, in nanoseconds; none when it leaves the range
// (a venue answering with an absurd time).
std::optional<Offset> sample_offset(ServerTime server, Offset half, std::chrono::system_clock::time_point local) {
    const auto local_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(local.time_since_epoch()).count();
    std::int64_t at = 0, diff = 0;
    if (__builtin_add_overflow(server.time_since_epoch().count(), half.count(), &at)) return std::nullopt;
    if (__builtin_sub_overflow(at, local_ns, &diff)) return std::nullopt;
    return Offset(diff);
}

std::int64_t whole_ms(Offset offset) { return std::chrono::duration_cast<std::chrono::milliseconds>(offset).count(); }

void warn_measurement(std::uint64_t attempt, const TimeSyncError& error) {
    const std::string text = error.to_string();
    lg().warn("Time measurement failed", {{"attempt", attempt}, {"error", text}});
}

}  // namespace

std::string TimeSyncError::to_string() const {
    return std::visit(Overload{
                          [](const NoSuccessfulMeasurements&) { return std::string("No successful time measurements obtained"); },
                          [](const ProviderError& e) { return "Time provider error: " + e.source.to_string(); },
                          [](const TimeConversion&) { return std::string("Time conversion error"); },
                      },
                      kind);
}

std::string TimeSyncError::debug_string() const {
    return std::visit(Overload{
                          [](const NoSuccessfulMeasurements&) { return std::string("NoSuccessfulMeasurements"); },
                          [](const ProviderError& e) { return "ProviderError(" + e.source.debug_string() + ")"; },
                          [](const TimeConversion&) { return std::string("TimeConversion"); },
                      },
                      kind);
}

std::shared_ptr<const Clock> real_clock_handle() {
    // Aliasing an empty owner: the real clock lives for the process.
    return std::shared_ptr<const Clock>(std::shared_ptr<const void>(), &quelt_core::util::real_clock());
}

TimeSync::TimeSync(std::uint64_t samples, std::shared_ptr<OffsetCell> offset, std::shared_ptr<ServerTimeProvider> provider,
                   std::shared_ptr<TaskSlot> task, std::optional<Duration> interval, std::shared_ptr<const Clock> clock)
    : samples_(samples),
      offset_(std::move(offset)),
      provider_(std::move(provider)),
      task_(std::move(task)),
      interval_(interval),
      clock_(std::move(clock)) {}

TimeSync& TimeSync::operator=(TimeSync&& other) noexcept {
    if (this != &other) {
        stop();
        samples_ = other.samples_;
        offset_ = std::move(other.offset_);
        provider_ = std::move(other.provider_);
        task_ = std::move(other.task_);
        interval_ = other.interval_;
        clock_ = std::move(other.clock_);
    }
    return *this;
}

TimeSync::~TimeSync() { stop(); }

void TimeSync::stop() {
    if (!task_) return;
    std::optional<quelt_core::util::TaskHandle> handle;
    {
        std::lock_guard guard(task_->lock);
        handle.swap(task_->task);
    }
    if (handle) handle->cancel();
}

asio::awaitable<std::expected<Offset, TimeSyncError>> time_sync_measure(std::shared_ptr<ServerTimeProvider> provider,
                                                                        std::uint64_t samples,
                                                                        std::shared_ptr<const Clock> clock) {
    std::vector<Offset> offsets;
    offsets.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(samples, 64)));
    for (std::uint64_t attempt = 1; attempt <= samples; ++attempt) {
        const auto t0 = clock->steady_now();
        auto server = co_await (*provider)();
        if (!server) {
            co_await end_if_cancelled();
            warn_measurement(attempt, TimeSyncError{TimeSyncError::ProviderError{std::move(server.error())}});
            continue;
        }
        const auto elapsed = std::max(Duration::zero(), clock->steady_now() - t0);
        // Nanoseconds halved: half of any steady duration fits, so the
        // conversion failure can only come from the sum below.
        const Offset half = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed) / 2;
        const auto local = clock->system_now();
        const auto offset = sample_offset(*server, half, local);
        if (!offset) {
            warn_measurement(attempt, TimeSyncError{TimeSyncError::TimeConversion{}});
            continue;
        }
        offsets.push_back(*offset);
    }
    if (offsets.empty()) co_return std::unexpected(TimeSyncError{TimeSyncError::NoSuccessfulMeasurements{}});
    Offset best = offsets.front();
    for (const Offset candidate : offsets)
        if (std::llabs(whole_ms(candidate)) < std::llabs(whole_ms(best))) best = candidate;
    co_return best;
}

asio::awaitable<void> time_sync_refresh_task(Duration interval, std::uint64_t samples,
                                             std::shared_ptr<ServerTimeProvider> provider,
                                             std::shared_ptr<OffsetCell> offset, std::shared_ptr<const Clock> clock) {
    // Ticks keep their schedule; when a measurement outlasts a tick, the
    // missed ticks are skipped rather than run back to back.
    auto next = clock->steady_now() + interval;
    for (;;) {
        const auto now = clock->steady_now();
        if (next > now && !co_await clock->sleep_for(next - now)) co_return;
        co_await end_if_cancelled();
        auto measured = co_await time_sync_measure(provider, samples, clock);
        co_await end_if_cancelled();
        if (measured) {
            offset->write(*measured);
            lg().info(fmt::format("Time delta synced: {}ms", whole_ms(*measured)));
        } else {
            lg().warn("Failed to sync time delta: " + measured.error().to_string());
        }
        next += interval;
        const auto after = clock->steady_now();
        if (next <= after) next = after + interval;
    }
}

asio::awaitable<std::expected<TimeSync, TimeSyncError>> time_sync_start(ServerTimeProvider provider,
                                                                        std::uint64_t samples,
                                                                        std::optional<Duration> interval,
                                                                        std::shared_ptr<const Clock> clock) {
    auto shared_provider = std::make_shared<ServerTimeProvider>(std::move(provider));
    auto offset = std::make_shared<OffsetCell>();
    auto slot = std::make_shared<TaskSlot>();
    auto measured = co_await time_sync_measure(shared_provider, samples, clock);
    if (!measured) co_return std::unexpected(std::move(measured.error()));
    offset->write(*measured);
    if (interval) {
        auto executor = co_await asio::this_coro::executor;
        auto task = quelt_core::util::spawn_owned(
            asio::make_strand(executor),
            time_sync_refresh_task(*interval, samples, shared_provider, offset, clock));
        std::optional<quelt_core::util::TaskHandle> previous;
        {
            std::lock_guard guard(slot->lock);
            previous.swap(slot->task);
            slot->task.emplace(std::move(task));
        }
        if (previous) previous->cancel();
    }
    co_return TimeSync(samples, std::move(offset), std::move(shared_provider), std::move(slot), interval,
                       std::move(clock));
}

std::int64_t time_sync_now(const TimeSync& sync) {
    const Offset offset = sync.offset();
    const auto local =
        std::chrono::duration_cast<std::chrono::nanoseconds>(sync.clock().system_now().time_since_epoch()).count();
    std::int64_t venue = 0;
    if (__builtin_add_overflow(local, offset.count(), &venue))
        venue = offset.count() > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    // Rounded down, also before the epoch.
    std::int64_t ms = venue / 1'000'000;
    if (venue % 1'000'000 < 0) --ms;
    return ms;
}

}  // namespace exchange_core::time_sync
