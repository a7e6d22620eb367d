#pragma once

#include <chrono>
#include <cstdint>

#include "core/util/clock.h"

namespace quelt_core::exchanges::types::ws {

using util::Duration;

// The supervisor's constants. Every stream of every venue runs with these
// defaults; only tests change them.
struct ReconnectPolicy {
    // Back-off delay after a reset, and the starting value.
    Duration initial_delay = std::chrono::milliseconds(500);
    // Cap of the back-off delay, applied before jitter.
    Duration max_delay = std::chrono::seconds(30);
    // A failed connection that lasted at least this long resets the back-off.
    Duration stable_threshold = std::chrono::seconds(60);
    // Upper bound of the random wait before the first attempt, so streams
    // started together do not all dial at once.
    Duration start_stagger = std::chrono::milliseconds(1500);
    double backoff_factor = 1.5;
    // The sleep is the delay times a factor from [1 - jitter, 1 + jitter),
    // and at least 1 s.
    double jitter = 0.3;
    // Off: the sleep is the delay itself, with no jitter and no floor.
    bool jitter_enabled = true;
};

// Seconds held as a double, and back to a duration rounded to the nanosecond.
[[nodiscard]] double duration_secs(Duration duration);
[[nodiscard]] Duration duration_from_secs(double seconds);

// What the supervisor carries from one failure to the next. Private to one
// task: a new task for the same stream starts again from the initial delay.
struct BackoffState {
    Duration current_delay;
    std::uint32_t consecutive_failures = 0;
};

[[nodiscard]] BackoffState initial_backoff(const ReconnectPolicy& policy);

// Accounts one failed connection that lasted `connection_duration`: a quick
// one grows the delay by the factor up to the cap; one that held for the
// stable threshold or longer resets it, with the count back to 1. True on a
// reset.
bool apply_failure(const ReconnectPolicy& policy, BackoffState& state,
                   Duration connection_duration);

// The sleep before the next attempt for a jitter draw `r` in
// [-jitter, +jitter): max((1 + r) * delay, 1 s), or the delay itself with
// jitter off. The delay itself keeps its unjittered value.
[[nodiscard]] Duration backoff_sleep(const ReconnectPolicy& policy, Duration current_delay,
                                     double r);

// Uniform in [0, x) for finite x > 0.
[[nodiscard]] double rand_f64_below(util::RandomSource& random, double x);
// a + (b - a) * u with u uniform in [0, 1), for a <= b.
[[nodiscard]] double rand_f64_between(util::RandomSource& random, double a, double b);

}  // namespace quelt_core::exchanges::types::ws
