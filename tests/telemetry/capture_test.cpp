// tests/telemetry/capture_test.cpp
#include "telemetry/capture.h"

#include "telemetry/spool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace {

namespace ulog = quelt_core::util::log;
using telemetry::Level;
using telemetry::TelemetryEvent;

// A layer over its own queue and flags, so each test starts empty.
struct CaptureFixture : ::testing::Test {
    std::atomic<bool> enabled{true};
    std::atomic<bool> panicking{false};
    telemetry::TelemetryState state;
    telemetry::TelemetryLayer layer{panicking, state, enabled};

    void log(ulog::Level level, std::string_view target, std::string_view message,
             std::initializer_list<ulog::Field> fields = {},
             std::source_location location = std::source_location::current()) {
        const std::vector<ulog::Field> list(fields);
        ulog::Event event;
        event.level = level;
        event.target = target;
        event.message = message;
        event.fields = list;
        event.time = std::chrono::system_clock::time_point{std::chrono::seconds{1'700'000'000}};
        event.location = location;
        layer.write(event);
    }
};

struct IgnoredCase {
    std::string_view name;
    bool enabled;
    bool panicking;
    ulog::Level level;
    std::string_view target;
    bool captured;
};

constexpr IgnoredCase ignored_cases[] = {
    {"warn_captured", true, false, ulog::Level::warn, "quelt_core::storage::io", true},
    {"error_captured", true, false, ulog::Level::error, "quelt_terminal", true},
    {"switch_off", false, false, ulog::Level::error, "quelt_terminal", false},
    {"panicking", true, true, ulog::Level::error, "quelt_terminal", false},
    {"info_never", true, false, ulog::Level::info, "quelt_terminal", false},
    {"trace_never", true, false, ulog::Level::trace, "quelt_terminal", false},
    {"own_target", true, false, ulog::Level::error, "telemetry", false},
    {"own_sub_target", true, false, ulog::Level::warn, "telemetry::sender", false},
    {"short_prefix_of_own_target_is_not_own", true, false, ulog::Level::warn, "telemetr", true},
};

class CaptureFilter : public CaptureFixture, public ::testing::WithParamInterface<IgnoredCase> {};

TEST_P(CaptureFilter, MatchesTable) {
    const auto& c = GetParam();
    enabled = c.enabled;
    panicking = c.panicking;
    log(c.level, c.target, "something happened");
    EXPECT_EQ(state.size(), c.captured ? 1U : 0U);
}

INSTANTIATE_TEST_SUITE_P(Telemetry, CaptureFilter, ::testing::ValuesIn(ignored_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CaptureFixture, EventCarriesScrubbedMessageFieldsAndCallSite) {
    const int line = __LINE__ + 1;
    log(ulog::Level::error, "quelt_core::exchanges", "connect to wss://bob:hunter2@stream.example/ws failed",
        {{"apiKey", "AKIA-probe"}, {"attempt", 3}, {"retry", true}, {"route", "http://u:p@proxy:8080"}});
    const auto events = state.drain();
    ASSERT_EQ(events.size(), 1U);
    const auto& e = events[0];
    EXPECT_EQ(e.level, Level::ERROR);
    EXPECT_EQ(e.target, "quelt_core::exchanges");
    EXPECT_EQ(e.message, "connect to wss://***@stream.example/ws failed");
    const std::map<std::string, std::string> fields = {
        {"apiKey", "***"}, {"attempt", "3"}, {"retry", "true"}, {"route", "http://***@proxy:8080"}};
    EXPECT_EQ(e.fields, fields);
    ASSERT_TRUE(e.file.has_value());
    EXPECT_TRUE(e.file->ends_with("capture_test.cpp")) << *e.file;
    EXPECT_EQ(e.line, static_cast<std::uint32_t>(line));
    EXPECT_EQ(e.backtrace, std::nullopt);
    EXPECT_EQ(telemetry::format_event_time(e.ts), "2023-11-14T22:13:20Z");
    EXPECT_EQ(state.size(), 0U);
}

TEST_F(CaptureFixture, MessageFieldReplacesMessageAndLongMessageIsCut) {
    const std::string long_message(4001, 'm');
    log(ulog::Level::warn, "quelt_terminal", "ignored", {{"message", long_message}});
    const auto events = state.drain();
    ASSERT_EQ(events.size(), 1U);
    EXPECT_EQ(events[0].message, std::string(4000, 'm') + "\xE2\x80\xA6");
    EXPECT_TRUE(events[0].fields.empty());
}

TEST_F(CaptureFixture, RawBytesBecomeReplacementCharactersSoTheSpoolStaysReadable) {
    log(ulog::Level::error, "quelt_core", "bad \xC3 byte", {{"body", "\xFF\xFE"}});
    const auto events = state.drain();
    ASSERT_EQ(events.size(), 1U);
    EXPECT_EQ(events[0].message, "bad \xEF\xBF\xBD byte");
    EXPECT_EQ(events[0].fields.at("body"), "\xEF\xBF\xBD\xEF\xBF\xBD");
    const auto back = telemetry::decode_spool(telemetry::encode_spool(events));
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, events);
}

TEST_F(CaptureFixture, SameWarningOncePerRunButPerTarget) {
    for (int i = 0; i < 1000; ++i) log(ulog::Level::warn, "quelt_terminal::a", "Slow update");
    log(ulog::Level::warn, "quelt_terminal::b", "Slow update");
    const auto events = state.drain();
    ASSERT_EQ(events.size(), 2U);
    EXPECT_EQ(events[0].target, "quelt_terminal::a");
    EXPECT_EQ(events[1].target, "quelt_terminal::b");
    // Remembered after the queue is drained: still once per run.
    log(ulog::Level::warn, "quelt_terminal::a", "Slow update");
    EXPECT_EQ(state.size(), 0U);
}

TEST_F(CaptureFixture, ErrorsAreNotDeduplicatedAndFullQueueKeepsNewest) {
    for (int i = 0; i < 1000; ++i) log(ulog::Level::error, "quelt_terminal", "failed", {{"n", i}});
    const auto events = state.drain();
    ASSERT_EQ(events.size(), telemetry::max_queued_events);
    EXPECT_EQ(events.front().fields.at("n"), "500");
    EXPECT_EQ(events.back().fields.at("n"), "999");
}

TEST_F(CaptureFixture, WarningSetFullDropsNewAndRepeatedWarnings) {
    for (int i = 0; i < 300; ++i) log(ulog::Level::warn, "quelt_terminal", "warning " + std::to_string(i));
    EXPECT_EQ(state.drain().size(), 300U);
    log(ulog::Level::warn, "quelt_terminal", "warning 300");
    log(ulog::Level::warn, "quelt_terminal", "warning 0");
    EXPECT_EQ(state.size(), 0U);
    log(ulog::Level::error, "quelt_terminal", "still reported");
    EXPECT_EQ(state.size(), 1U);
}

TEST_F(CaptureFixture, ReceivesWhatTheLoggingPipelineLetsThrough) {
    auto sink = std::shared_ptr<ulog::Sink>(&layer, [](ulog::Sink*) {});
    const auto filter = ulog::Filter::parse("quelt_core=warn");
    ASSERT_TRUE(filter);
    auto previous = ulog::exchange_pipeline(std::make_shared<const ulog::Pipeline>(ulog::Pipeline{*filter, {sink}}));
    const auto& lg = ulog::logger("quelt_core::telemetry_probe");
    lg.info("not captured");
    const int line = __LINE__ + 1;
    lg.warn("captured", {{"secret", "probe-secret-value"}});
    (void)ulog::exchange_pipeline(std::move(previous));

    const auto events = state.drain();
    ASSERT_EQ(events.size(), 1U);
    EXPECT_EQ(events[0].target, "quelt_core::telemetry_probe");
    EXPECT_EQ(events[0].message, "captured");
    EXPECT_EQ(events[0].fields.at("secret"), "***");
    EXPECT_EQ(events[0].line, static_cast<std::uint32_t>(line));
}

TEST(TelemetryShouldReport, DiscardsWhileTheProcessSwitchIsOff) {
    auto& flag = telemetry::telemetry_switch();
    ASSERT_TRUE(flag.load()) << "the switch starts on";
    (void)telemetry::drain_telemetry_queue();
    TelemetryEvent event;
    event.level = Level::ERROR;
    event.target = "quelt_terminal";
    flag = false;
    telemetry::telemetry_should_report(event);
    flag = true;
    EXPECT_TRUE(telemetry::drain_telemetry_queue().empty());
    telemetry::telemetry_should_report(event);
    EXPECT_EQ(telemetry::drain_telemetry_queue().size(), 1U);
}

}  // namespace
