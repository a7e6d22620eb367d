#include "core/exchanges/types/ws/supervisor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/exchanges/types/hooks.h"
#include "core/util/async_test_support.h"
#include "core/util/clock.h"
#include "core/util/data_changed.h"
#include "core/util/log.h"
#include "core/util/runtime.h"

namespace {

namespace asio = boost::asio;
namespace types = quelt_core::exchanges::types;
namespace util = quelt_core::util;
namespace log = quelt_core::util::log;
using namespace types::ws;
using namespace std::chrono_literals;
using quelt_test::eventually;
using std::chrono::nanoseconds;

// Every sleep asked of it is kept, in order, then slept on the manual clock;
// at most one sleep is pending at a time, so a test lets exactly that one
// run out by advancing the clock by the last duration kept.
class RecordingClock final : public util::Clock {
public:
    explicit RecordingClock(const util::ManualClock& inner) : inner_(inner) {}

    util::SteadyTime steady_now() const override { return inner_.steady_now(); }
    util::SystemTime system_now() const override { return inner_.system_now(); }
    asio::awaitable<bool> sleep_for(Duration duration) const override {
        {
            std::lock_guard lock(mutex_);
            sleeps_.push_back(duration);
        }
        return inner_.sleep_for(duration);
    }

    std::vector<Duration> sleeps() const {
        std::lock_guard lock(mutex_);
        return sleeps_;
    }

private:
    const util::ManualClock& inner_;
    mutable std::mutex mutex_;
    mutable std::vector<Duration> sleeps_;
};

// Stands in for the application's sound table and notification log.
class HookRecorder {
public:
    HookRecorder() {
        previous_sound_ = types::set_play_sound_event_hook([this](std::uint8_t event) {
            add("sound " + std::to_string(event));
        });
        previous_notice_ = types::set_push_notification_hook(
            [this](std::uint8_t level, std::string title, std::string body) {
                if (level == types::notification_level_warning && on_loss_notice) on_loss_notice();
                add("notice " + std::to_string(level) + " " + title + " / " + body);
            });
    }
    ~HookRecorder() {
        types::set_play_sound_event_hook(std::move(previous_sound_));
        types::set_push_notification_hook(std::move(previous_notice_));
    }
    HookRecorder(const HookRecorder&) = delete;
    HookRecorder& operator=(const HookRecorder&) = delete;

    std::vector<std::string> entries() const {
        std::lock_guard lock(mutex_);
        return entries_;
    }

    // Runs inside the hook, before a loss notice is recorded.
    std::function<void()> on_loss_notice;

private:
    void add(std::string entry) {
        std::lock_guard lock(mutex_);
        entries_.push_back(std::move(entry));
    }

    mutable std::mutex mutex_;
    std::vector<std::string> entries_;
    types::PlaySoundEventHook previous_sound_;
    types::PushNotificationHook previous_notice_;
};

enum class End { Fail, Succeed, Throw };
enum class OnCancel { ReturnError, Throw };

struct Attempt {
    std::optional<int> publish;
    Duration hold{};
    End end = End::Fail;
};

// The attempts of a fake venue stream, by attempt number; the last repeats.
struct Script {
    std::vector<Attempt> attempts;
    OnCancel on_cancel = OnCancel::ReturnError;
};

constexpr Attempt fail_now{};
constexpr Attempt hang{std::nullopt, std::chrono::hours(10)};

const auto& venue_logger() {
    static const auto& lg = log::logger("quelt_test::venue");
    return lg;
}

StreamContext<int>::RunOperation scripted_run(std::shared_ptr<const Script> script,
                                              const util::Clock* clock) {
    return [script, clock](const StreamContext<int>& context,
                           StreamHandles<int> handles) -> asio::awaitable<StreamRunResult> {
        const auto number = handles.attempts->load();
        const auto& attempt = script->attempts[std::min<std::size_t>(
            number - 1, script->attempts.size() - 1)];
        context.span->log(venue_logger(), log::Level::info, "Run started", {{"attempt", number}});
        if (attempt.publish) publish_stream_value(handles, *attempt.publish);
        if (attempt.hold > Duration::zero() && !co_await clock->sleep_for(attempt.hold)) {
            if (script->on_cancel == OnCancel::Throw) throw std::runtime_error("socket torn down");
            co_return std::unexpected(std::string("connection aborted"));
        }
        switch (attempt.end) {
            case End::Succeed: co_return StreamRunResult{};
            case End::Throw: throw std::runtime_error("boom");
            case End::Fail: break;
        }
        co_return std::unexpected(std::string("connection reset by peer"));
    };
}

// Stagger first, then every other draw: u = 0.5 makes the jitter r = 0.
std::vector<double> draws(double stagger_unit) {
    std::vector<double> values(64, 0.5);
    values[0] = stagger_unit;
    return values;
}

nanoseconds secs(double s) {
    return nanoseconds(std::llround(s * 1e9));
}

void expect_sleeps(const std::vector<Duration>& got, const std::vector<double>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_LE(std::llabs((nanoseconds(got[i]) - secs(want[i])).count()), 1)
            << "sleep " << i << ": " << nanoseconds(got[i]).count() << " ns, want " << want[i];
}

struct StreamSetup {
    Script script;
    std::vector<double> random = draws(0.0);
    std::string name = "Order book";
    std::function<std::string()> label = [] { return std::string("Binance Spot"); };
    std::function<StreamTags()> tags;
    bool account_notices = false;
};

class Supervisor : public ::testing::Test {
protected:
    quelt_test::PanicRecorder panics_;
    HookRecorder hooks_;
    log::ScopedCapture capture_{"trace"};
    util::ManualClock manual_;
    RecordingClock clock_{manual_};
    std::optional<util::ScriptedRandomSource> random_;
    util::Runtime runtime_{util::RuntimeOptions{.worker_threads = 2}};
    StreamHandles<int> handles_ = new_stream_handles<int>();
    std::optional<SupervisedStream<int>> stream_;
    std::size_t sleeps_done_ = 0;

    void SetUp() override { ASSERT_TRUE(runtime_.start()); }
    void TearDown() override { stream_.reset(); }

    void start(StreamSetup setup) {
        random_.emplace(std::move(setup.random));
        StreamContext<int> context;
        context.name = std::move(setup.name);
        context.label = std::move(setup.label);
        context.tags = std::move(setup.tags);
        context.run = scripted_run(std::make_shared<const Script>(std::move(setup.script)), &clock_);
        context.account_notices = setup.account_notices;
        stream_.emplace(spawn_supervised_stream(runtime_.make_strand(), std::move(context), handles_,
                                                SupervisorOptions{ReconnectPolicy{}, &clock_,
                                                                  &*random_}));
    }

    // Waits until `count` sleeps have been asked for and the last is pending.
    void wait_for_sleeps(std::size_t count) {
        ASSERT_TRUE(eventually([&] { return clock_.sleeps().size() >= count; }))
            << "only " << clock_.sleeps().size() << " sleeps";
        ASSERT_EQ(clock_.sleeps().size(), count);
        ASSERT_TRUE(manual_.wait_for_sleepers(1, quelt_test::async_deadline));
    }

    // Lets the next pending sleep run out exactly.
    void finish_next_sleep() {
        wait_for_sleeps(sleeps_done_ + 1);
        manual_.advance(clock_.sleeps().back());
        ++sleeps_done_;
    }

    void cancel_and_wait() {
        stream_->task.cancel();
        ASSERT_TRUE(eventually([&] { return stream_->task.is_finished(); }));
    }

    std::vector<log::CapturedEvent> supervisor_lines() const {
        auto events = capture_.events();
        std::erase_if(events, [](const auto& e) { return e.target != stream_log_target; });
        return events;
    }

    std::vector<std::string> supervisor_messages() const {
        std::vector<std::string> messages;
        for (const auto& e : supervisor_lines()) messages.push_back(e.message);
        return messages;
    }

    // The values of `key` on every supervisor line with `message`.
    std::vector<std::string> field_of(std::string_view message, std::string_view key) const {
        std::vector<std::string> values;
        for (const auto& e : supervisor_lines())
            if (e.message == message) values.push_back(e.field(key) ? *e.field(key) : "<none>");
        return values;
    }
};

TEST_F(Supervisor, QuickFailuresSleepTheBackoffSequenceAfterAStaggeredStart) {
    start({.script = {{fail_now}}, .random = draws(0.5)});

    wait_for_sleeps(1);
    EXPECT_EQ(handles_.attempts->load(), 0u) << "no attempt before the stagger ends";
    for (int i = 0; i < 13; ++i) finish_next_sleep();
    wait_for_sleeps(14);

    EXPECT_EQ(handles_.attempts->load(), 13u);
    expect_sleeps(clock_.sleeps(),
                  {0.75, 1.0, 1.125, 1.6875, 2.53125, 3.796875, 5.6953125, 8.54296875,
                   12.814453125, 19.2216796875, 28.83251953125, 30, 30, 30});
    EXPECT_EQ(field_of("Reconnecting after delay", "delay_secs"),
              (std::vector<std::string>{"1", "1", "1", "2", "3", "5", "8", "12", "19", "28", "30",
                                        "30", "30"}));
    EXPECT_EQ(field_of("Connection failed", "consecutive_failures").back(), "13");
    EXPECT_EQ(field_of("Connection failed", "error").front(), "connection reset by peer");
}

TEST_F(Supervisor, ConnectionHeldExactlyAMinuteResetsDelayAndCount) {
    start({.script = {{fail_now,
                       {std::nullopt, secs(59.999)},
                       {std::nullopt, 60s},
                       fail_now,
                       hang}}});

    for (int i = 0; i < 6; ++i) finish_next_sleep();
    wait_for_sleeps(7);

    // No stagger sleep when the draw is 0: the first sleep is the first back-off.
    expect_sleeps(clock_.sleeps(), {1.0, 59.999, 1.125, 60, 1.0, 1.0, 36000});
    EXPECT_EQ(field_of("Connection failed", "consecutive_failures"),
              (std::vector<std::string>{"1", "2", "1", "2"}));
    EXPECT_EQ(field_of("Connection failed", "connection_duration_secs"),
              (std::vector<std::string>{"0", "59", "60", "0"}));
    EXPECT_EQ(field_of("Connection was stable, resetting retry delay", "connection_duration_secs"),
              (std::vector<std::string>{"60"}));
    EXPECT_EQ(handles_.attempts->load(), 5u);
}

TEST_F(Supervisor, AccountStreamToldLostAtFailureAndRestoredWhenItPublishesAgain) {
    auto via_proxy = std::make_shared<std::atomic<bool>>(false);
    std::vector<std::string> at_loss;
    hooks_.on_loss_notice = [&] {
        at_loss.push_back(std::to_string(static_cast<int>(handles_.slot->tag())) + " " +
                          std::to_string(handles_.state_changed->exchange(false)) + " " +
                          std::to_string(handles_.data_changed->exchange(false)));
    };
    start({.script = {{{1, 60s}, fail_now, {2, std::chrono::hours(10)}}},
           .name = "User data",
           .label =
               [via_proxy] {
                   return account_stream_label(
                       "Binance Spot", "abcdefghijklmnop",
                       *via_proxy ? std::optional<StreamProxy>(
                                        StreamProxy{StreamProxyScheme::Http, "10.1.1.1:3128"})
                                  : std::nullopt);
               },
           .account_notices = true});

    finish_next_sleep();  // the stable minute, then the failure
    wait_for_sleeps(2);
    const std::string lost_direct =
        "notice 1 Binance Spot, API: abcd...mnop \u2014 disconnected / User data stream lost";
    EXPECT_EQ(hooks_.entries(), (std::vector<std::string>{"sound 16", lost_direct}));
    EXPECT_EQ(supervisor_messages(),
              (std::vector<std::string>{"Connection was stable, resetting retry delay",
                                        "Connection failed", "Reconnecting after delay"}));

    via_proxy->store(true);
    finish_next_sleep();  // back-off; the second attempt fails before publishing
    wait_for_sleeps(3);
    finish_next_sleep();  // back-off; the third attempt publishes
    wait_for_sleeps(4);

    const std::string with_proxy = "Binance Spot, API: abcd...mnop, proxy: 10.1.1.1:3128";
    EXPECT_EQ(hooks_.entries(),
              (std::vector<std::string>{
                  "sound 16", lost_direct, "sound 16",
                  "notice 1 " + with_proxy + " \u2014 disconnected / User data stream lost",
                  "sound 17",
                  "notice 0 " + with_proxy + " \u2014 reconnected / User data stream restored"}));
    // At each loss notice the slot was already retired and both flags up.
    EXPECT_EQ(at_loss, (std::vector<std::string>{"2 1 1", "2 1 1"}));
}

TEST_F(Supervisor, MarketStreamNeverTellsTheUser) {
    start({.script = {{{1, 60s}, fail_now, {2, std::chrono::hours(10)}}}});
    for (int i = 0; i < 3; ++i) finish_next_sleep();
    wait_for_sleeps(4);
    EXPECT_EQ(handles_.slot->tag(), SlotTag::Live);
    EXPECT_TRUE(hooks_.entries().empty());
}

TEST_F(Supervisor, SuccessLogsOneLineAndKeepsTheSlotLive) {
    start({.script = {{{5, Duration::zero(), End::Succeed}}},
           .tags = [] { return stream_tags_symbol("BTCUSDT"); },
           .account_notices = true});
    ASSERT_TRUE(eventually([&] { return stream_->task.is_finished(); }));

    const auto lines = supervisor_lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].message, "Stream completed successfully");
    EXPECT_EQ(lines[0].level, log::Level::info);
    EXPECT_EQ(lines[0].fields, (std::vector<std::pair<std::string, std::string>>{
                                   {"stream_type", "Order book"},
                                   {"exchange", "Binance Spot"},
                                   {"symbol", "BTCUSDT"}}));
    const auto slot = handles_.slot->snapshot();
    EXPECT_EQ(slot.tag(), SlotTag::Live);
    EXPECT_EQ(*slot.value(), 5);
    EXPECT_EQ(handles_.attempts->load(), 1u);
    EXPECT_TRUE(hooks_.entries().empty());
}

TEST_F(Supervisor, ExceptionInARunRetiresTheSlotAndRetries) {
    start({.script = {{{7, Duration::zero(), End::Throw}, hang}}});
    finish_next_sleep();
    wait_for_sleeps(2);

    EXPECT_EQ(handles_.attempts->load(), 2u);
    const auto slot = handles_.slot->snapshot();
    EXPECT_EQ(slot.tag(), SlotTag::Retired);
    EXPECT_EQ(*slot.value(), 7);
    const auto errors = field_of("Connection failed", "error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("boom"), std::string::npos) << errors[0];
    EXPECT_TRUE(panics_.panics().empty());
}

TEST_F(Supervisor, FailureBeforeAnyPublicationLeavesTheSlotEmptyButWakes) {
    handles_.state_changed->store(false);
    std::ignore = util::data_changed_signal().take();
    start({.script = {{fail_now, hang}}});
    wait_for_sleeps(1);

    EXPECT_EQ(handles_.slot->tag(), SlotTag::Empty);
    EXPECT_TRUE(handles_.state_changed->load());
    EXPECT_TRUE(handles_.data_changed->load());
    EXPECT_TRUE(util::data_changed_signal().take());
}

TEST_F(Supervisor, TagsFollowTheLatestAttemptAndOnlySymbolAndProxyReachTheLog) {
    auto via_proxy = std::make_shared<std::atomic<bool>>(true);
    start({.script = {{fail_now}},
           .tags = [via_proxy] {
               return stream_tags_symbol_interval_proxy(
                   "BTCUSDT", "1m",
                   *via_proxy ? std::optional<StreamProxy>(
                                    StreamProxy{StreamProxyScheme::Socks5, "10.0.0.1:1080"})
                              : std::nullopt);
           }});
    wait_for_sleeps(1);
    via_proxy->store(false);
    finish_next_sleep();
    wait_for_sleeps(2);

    const auto failed = [&] {
        std::vector<log::CapturedEvent> lines;
        for (auto& e : supervisor_lines())
            if (e.message == "Connection failed") lines.push_back(e);
        return lines;
    }();
    ASSERT_EQ(failed.size(), 2u);
    std::vector<std::string> keys;
    for (const auto& [key, value] : failed[0].fields) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"stream_type", "exchange", "proxy", "symbol", "error",
                                              "connection_duration_secs",
                                              "consecutive_failures"}));
    for (const auto& line : failed) {
        ASSERT_NE(line.field("proxy"), nullptr);
        EXPECT_EQ(*line.field("proxy"), "SOCKS5 10.0.0.1:1080");
        EXPECT_EQ(*line.field("symbol"), "BTCUSDT");
        EXPECT_EQ(line.field("interval"), nullptr);
    }

    // The run's own lines carry the stream's fields under their own target.
    std::vector<log::CapturedEvent> run_lines;
    for (auto& e : capture_.events())
        if (e.target == "quelt_test::venue") run_lines.push_back(e);
    ASSERT_EQ(run_lines.size(), 2u);
    EXPECT_EQ(*run_lines[1].field("stream_type"), "Order book");
    EXPECT_EQ(*run_lines[1].field("proxy"), "SOCKS5 10.0.0.1:1080");
    EXPECT_EQ(*run_lines[1].field("attempt"), "2");
}

enum class Phase { Stagger, RunReturnsError, RunThrows, Backoff };

struct CancelCase {
    std::string_view name;
    Phase phase;
    SlotTag slot_after;
};

constexpr CancelCase cancel_cases[] = {
    {"during_stagger", Phase::Stagger, SlotTag::Empty},
    {"during_run_ending_with_error", Phase::RunReturnsError, SlotTag::Live},
    {"during_run_ending_with_throw", Phase::RunThrows, SlotTag::Live},
    {"during_backoff", Phase::Backoff, SlotTag::Retired},
};

class SupervisorCancel : public Supervisor, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(SupervisorCancel, EndsQuietlyWithoutRetiringOrTelling) {
    const auto& c = GetParam();
    StreamSetup setup{.account_notices = true};
    std::uint64_t attempts_expected = 1;
    switch (c.phase) {
        case Phase::Stagger:
            setup.script = {{hang}};
            setup.random = draws(0.5);
            attempts_expected = 0;
            break;
        case Phase::RunReturnsError:
        case Phase::RunThrows:
            setup.script = {{{3, std::chrono::hours(10)}},
                            c.phase == Phase::RunThrows ? OnCancel::Throw : OnCancel::ReturnError};
            break;
        case Phase::Backoff: setup.script = {{{3, Duration::zero()}}}; break;
    }
    start(std::move(setup));
    wait_for_sleeps(1);
    EXPECT_EQ(handles_.attempts->load(), attempts_expected);
    const auto lines_before = capture_.events().size();
    const auto hooks_before = hooks_.entries().size();

    cancel_and_wait();
    manual_.advance(std::chrono::hours(24));

    EXPECT_EQ(capture_.events().size(), lines_before);
    EXPECT_EQ(hooks_.entries().size(), hooks_before);
    EXPECT_EQ(handles_.slot->tag(), c.slot_after);
    EXPECT_EQ(handles_.attempts->load(), attempts_expected);
    EXPECT_EQ(clock_.sleeps().size(), 1u);
    EXPECT_TRUE(panics_.panics().empty());
}

INSTANTIATE_TEST_SUITE_P(Ws, SupervisorCancel, ::testing::ValuesIn(cancel_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Supervisor, ARestoreNoticeArmedByAnEndedTaskNeverFires) {
    start({.script = {{fail_now}}, .account_notices = true});
    wait_for_sleeps(1);
    cancel_and_wait();
    const auto told = hooks_.entries().size();

    publish_stream_value(handles_, 9);
    EXPECT_EQ(hooks_.entries().size(), told);
}

}  // namespace
