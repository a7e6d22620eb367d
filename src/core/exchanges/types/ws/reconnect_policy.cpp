#include "core/exchanges/types/ws/reconnect_policy.h"

#include <algorithm>
#include <cmath>

namespace quelt_core::exchanges::types::ws {

double duration_secs(Duration duration) {
    return std::chrono::duration<double>(duration).count();
}

Duration duration_from_secs(double seconds) {
    if (!(seconds > 0.0)) return Duration::zero();
    const auto nanos = std::llround(seconds * 1e9);
    return std::chrono::duration_cast<Duration>(std::chrono::nanoseconds(nanos));
}

BackoffState initial_backoff(const ReconnectPolicy& policy) {
    return BackoffState{policy.initial_delay, 0};
}

bool apply_failure(const ReconnectPolicy& policy, BackoffState& state,
                   Duration connection_duration) {
    ++state.consecutive_failures;
    if (connection_duration < policy.stable_threshold) {
        const double grown = duration_secs(state.current_delay) * policy.backoff_factor;
        state.current_delay = duration_from_secs(std::min(grown, duration_secs(policy.max_delay)));
        return false;
    }
    state.current_delay = policy.initial_delay;
    state.consecutive_failures = 1;
    return true;
}

Duration backoff_sleep(const ReconnectPolicy& policy, Duration current_delay, double r) {
    if (!policy.jitter_enabled) return current_delay;
    return duration_from_secs(std::max((1.0 + r) * duration_secs(current_delay), 1.0));
}

double rand_f64_below(util::RandomSource& random, double x) {
    return random.next_in(0.0, x);
}

double rand_f64_between(util::RandomSource& random, double a, double b) {
    return random.next_in(a, b);
}

}  // namespace quelt_core::exchanges::types::ws
