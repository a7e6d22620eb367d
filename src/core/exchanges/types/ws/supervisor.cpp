#include "core/exchanges/types/ws/supervisor.h"

#include <exception>
#include <optional>

#include <boost/asio/cancellation_state.hpp>
#include <boost/asio/this_coro.hpp>

#include "core/exchanges/types/hooks.h"
#include "core/util/panic.h"

namespace asio = boost::asio;

namespace quelt_core::exchanges::types::ws {
namespace detail {
namespace {

using Target = std::shared_ptr<SupervisedTarget>;

std::uint64_t whole_secs(Duration duration) {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(duration).count());
}

bool is_cancelled(const asio::cancellation_state& state) {
    return state.cancelled() != asio::cancellation_type::none;
}

std::string label_of(const SupervisedTarget& target) {
    return target.label ? target.label() : std::string();
}

void tell_stream_lost(const SupervisedTarget& target) {
    play_sound_event(sound_event_ws_disconnected);
    push_notification_with_title_owned(notification_level_warning,
                                       label_of(target) + " \u2014 disconnected",
                                       target.name + " stream lost");
}

// The user learns that an account stream is back when it serves again,
// not when the failure happens: the slot's next publication says so.
std::function<void()> stream_restored_notice(const SupervisedTarget& target) {
    return [name = target.name, label = target.label] {
        play_sound_event(sound_event_ws_reconnected);
        push_notification_with_title_owned(notification_level_info,
                                           (label ? label() : std::string()) + " \u2014 reconnected",
                                           name + " stream restored");
    };
}

// A restore notice armed by this task must not fire for a later task on the
// same handles once this one is gone.
struct PublishListenerGuard {
    const SupervisedTarget& target;
    std::optional<std::uint64_t> armed;

    void arm() { armed = target.arm_publish_listener(stream_restored_notice(target)); }
    ~PublishListenerGuard() {
        if (armed) target.disarm_publish_listener(*armed);
    }
};

// One attempt's run. A run that throws has failed like one that returns
// an error; when the task itself is being cancelled the caller ends quietly
// whatever the run gave back.
asio::awaitable<StreamRunResult> run_one_attempt(const SupervisedTarget& target) {
    std::exception_ptr escaped;
    try {
        co_return co_await target.run_attempt();
    } catch (...) {
        escaped = std::current_exception();
    }
    co_return std::unexpected("stream run failed: " + util::describe_exception(escaped));
}

asio::awaitable<void> run_stream_supervisor(Target target, SupervisorOptions options) {
    const auto& policy = options.policy;
    const auto& clock = *options.clock;
    auto& random = *options.random;
    const auto cancellation = co_await asio::this_coro::cancellation_state;
    auto& span = *target->span;

    auto backoff = initial_backoff(policy);
    bool first_attempt = true;
    PublishListenerGuard restore_notice{*target, std::nullopt};

    for (;;) {
        if (target->tags) record_stream_tags(span, target->tags());

        if (first_attempt && policy.start_stagger > Duration::zero()) {
            const auto stagger =
                duration_from_secs(rand_f64_below(random, duration_secs(policy.start_stagger)));
            if (stagger > Duration::zero() && !co_await util::sleep_for(clock, stagger)) co_return;
        }
        first_attempt = false;

        const auto attempt_started = clock.steady_now();
        target->count_attempt();
        auto result = co_await run_one_attempt(*target);
        if (is_cancelled(cancellation)) co_return;

        if (result) {
            span.info("Stream completed successfully");
            co_return;
        }
        const std::string last_error = std::move(result.error());

        target->retire();
        if (target->account_notices) {
            tell_stream_lost(*target);
            restore_notice.arm();
        }

        const auto now = clock.steady_now();
        const auto connection_duration =
            now > attempt_started ? now - attempt_started : Duration::zero();
        if (apply_failure(policy, backoff, connection_duration)) {
            span.info("Connection was stable, resetting retry delay",
                      {{"connection_duration_secs", whole_secs(connection_duration)}});
        }
        span.error("Connection failed",
                   {{"error", last_error},
                    {"connection_duration_secs", whole_secs(connection_duration)},
                    {"consecutive_failures", backoff.consecutive_failures}});

        const double r = policy.jitter_enabled
                             ? rand_f64_between(random, -policy.jitter, policy.jitter)
                             : 0.0;
        const auto delay = backoff_sleep(policy, backoff.current_delay, r);
        span.info("Reconnecting after delay",
                  {{"delay_secs", whole_secs(delay)},
                   {"consecutive_failures", backoff.consecutive_failures}});
        if (!co_await util::sleep_for(clock, delay)) co_return;
    }
}

}  // namespace

util::TaskHandle spawn_supervisor(util::Strand strand, std::shared_ptr<SupervisedTarget> target,
                                  SupervisorOptions options) {
    return util::spawn_owned(std::move(strand), run_stream_supervisor(std::move(target), options));
}

}  // namespace detail
}  // namespace quelt_core::exchanges::types::ws
