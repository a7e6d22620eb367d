#include "core/exchanges/types/ws/reconnect_policy.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

using namespace quelt_core::exchanges::types::ws;
using std::chrono::nanoseconds;

nanoseconds secs(double s) {
    return nanoseconds(std::llround(s * 1e9));
}

// Float seconds come back as whole nanoseconds, so a value with a fraction
// of a nanosecond may be one off.
void expect_near(Duration got, double want_secs) {
    EXPECT_LE(std::llabs((nanoseconds(got) - secs(want_secs)).count()), 1)
        << "got " << nanoseconds(got).count() << " ns, want " << want_secs << " s";
}

TEST(Backoff, QuickFailuresGrowByHalfUpToTheCap) {
    constexpr double delays[] = {0.75,         1.125,          1.6875,        2.53125,
                                 3.796875,     5.6953125,      8.54296875,    12.814453125,
                                 19.2216796875, 28.83251953125, 30,            30};
    const ReconnectPolicy policy;
    auto state = initial_backoff(policy);
    expect_near(state.current_delay, 0.5);
    for (std::uint32_t i = 0; i < std::size(delays); ++i) {
        EXPECT_FALSE(apply_failure(policy, state, secs(59.999)));
        expect_near(state.current_delay, delays[i]);
        EXPECT_EQ(state.consecutive_failures, i + 1);
    }
}

struct ResetCase {
    std::string_view name;
    double connection_secs;
    bool resets;
    double delay_after;
    std::uint32_t failures_after;
};

// Start: three quick failures behind, delay 1.6875 s.
constexpr ResetCase reset_cases[] = {
    {"instant_failure_grows", 0, false, 2.53125, 4},
    {"just_under_a_minute_grows", 59.999, false, 2.53125, 4},
    {"exactly_a_minute_resets", 60, true, 0.5, 1},
    {"an_hour_resets", 3600, true, 0.5, 1},
};

class BackoffReset : public ::testing::TestWithParam<ResetCase> {};

TEST_P(BackoffReset, StableConnectionResetsDelayAndCount) {
    const auto& c = GetParam();
    const ReconnectPolicy policy;
    BackoffState state{secs(1.6875), 3};
    EXPECT_EQ(apply_failure(policy, state, secs(c.connection_secs)), c.resets);
    expect_near(state.current_delay, c.delay_after);
    EXPECT_EQ(state.consecutive_failures, c.failures_after);
}

INSTANTIATE_TEST_SUITE_P(Ws, BackoffReset, ::testing::ValuesIn(reset_cases),
                         [](const auto& info) { return std::string(info.param.name); });

struct SleepCase {
    std::string_view name;
    double delay;
    double r;
    bool jitter_enabled;
    double sleep;
};

constexpr SleepCase sleep_cases[] = {
    {"first_failure_floors_to_one_second", 0.75, 0.0, true, 1.0},
    {"initial_delay_with_top_jitter_still_floors", 0.5, 0.2999, true, 1.0},
    {"jitter_down", 1.6875, -0.3, true, 1.18125},
    {"jitter_up", 1.125, 0.3, true, 1.4625},
    {"cap_low_end", 30, -0.3, true, 21},
    {"cap_high_end", 30, 0.3, true, 39},
    {"no_jitter_no_floor", 0.75, 0.25, false, 0.75},
};

class BackoffSleep : public ::testing::TestWithParam<SleepCase> {};

TEST_P(BackoffSleep, JitterThenFloor) {
    const auto& c = GetParam();
    ReconnectPolicy policy;
    policy.jitter_enabled = c.jitter_enabled;
    expect_near(backoff_sleep(policy, secs(c.delay), c.r), c.sleep);
}

INSTANTIATE_TEST_SUITE_P(Ws, BackoffSleep, ::testing::ValuesIn(sleep_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Backoff, DrawsStayInTheirRanges) {
    quelt_core::util::ScriptedRandomSource random({0.0, 0.5, 0.999999});
    EXPECT_DOUBLE_EQ(rand_f64_below(random, 1.5), 0.0);
    EXPECT_DOUBLE_EQ(rand_f64_below(random, 1.5), 0.75);
    EXPECT_LT(rand_f64_below(random, 1.5), 1.5);
    EXPECT_DOUBLE_EQ(rand_f64_between(random, -0.3, 0.3), -0.3);
    EXPECT_DOUBLE_EQ(rand_f64_between(random, -0.3, 0.3), 0.0);
    EXPECT_LT(rand_f64_between(random, -0.3, 0.3), 0.3);
}

}  // namespace
