#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <string>
#include <vector>

#include <boost/json.hpp>

#include "core/util/log.h"

namespace qlog = quelt_core::util::log;
using qlog::Level;

namespace {

struct DirectiveCase {
    std::string_view name, text;
    bool ok;
    std::string_view target;
    Level level;
};

constexpr DirectiveCase directive_cases[] = {
    {"target_and_level", "binance=info", true, "binance", Level::info},
    {"nested_target", "quelt_core::order_book=debug", true, "quelt_core::order_book", Level::debug},
    {"level_alone", "debug", true, "", Level::debug},
    {"level_in_capitals", "quelt_terminal=WARN", true, "quelt_terminal", Level::warn},
    {"off", "screener::link=off", true, "screener::link", Level::off},
    {"target_alone_is_every_level", "okx", true, "okx", Level::trace},
    {"blanks_around", "  okx = error ", true, "okx", Level::error},
    {"unknown_level", "binance=loud", false, "", Level::off},
    {"empty_level", "binance=", false, "", Level::off},
    {"empty_target", "=info", false, "", Level::off},
    {"two_equals", "a=info=debug", false, "", Level::off},
    {"blank_inside_target", "bin ance=info", false, "", Level::off},
    {"dangling_separator", "quelt_core::=info", false, "", Level::off},
    {"span_qualifier", "okx[conn]=info", false, "", Level::off},
};

class ParseDirective : public ::testing::TestWithParam<DirectiveCase> {};

TEST_P(ParseDirective, MatchesTable) {
    const auto& c = GetParam();
    const auto got = qlog::parse_directive(c.text);
    ASSERT_EQ(got.has_value(), c.ok) << (got ? got->target : got.error());
    if (got) {
        EXPECT_EQ(got->target, c.target);
        EXPECT_EQ(got->level, c.level);
    } else {
        EXPECT_NE(got.error().find(std::string(c.text.substr(0, 3))), std::string::npos) << got.error();
    }
}

INSTANTIATE_TEST_SUITE_P(Log, ParseDirective, ::testing::ValuesIn(directive_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LogFilter, MostSpecificPrefixDecidesAndUnmatchedIsOff) {
    auto filter = qlog::Filter::parse("quelt_core=info,quelt_core::storage=error,,warn").value();
    EXPECT_EQ(filter.threshold("quelt_core::storage::io"), Level::error);
    EXPECT_EQ(filter.threshold("quelt_core::order_book"), Level::info);
    EXPECT_EQ(filter.threshold("binance::ws"), Level::warn);
    EXPECT_FALSE(filter.allows("quelt_core::storage", Level::warn));
    EXPECT_TRUE(filter.allows("quelt_core::storage", Level::error));

    auto narrow = qlog::Filter::parse("okx=debug").value();
    EXPECT_EQ(narrow.threshold("bybit"), Level::off);
    EXPECT_FALSE(narrow.allows("bybit", Level::error));
}

TEST(LogFilter, SameTargetReplacesEarlierDirective) {
    auto filter = qlog::Filter::parse("binance=debug").value();
    filter.add({"binance", Level::info});
    EXPECT_EQ(filter.directives().size(), 1u);
    EXPECT_EQ(filter.threshold("binance"), Level::info);
}

TEST(LogFilter, MalformedPieceFailsTheList) {
    EXPECT_FALSE(qlog::Filter::parse("okx=info,binance=loud").has_value());
}

TEST(Logger, RecordsNothingWithoutPipeline) {
    auto previous = qlog::exchange_pipeline(nullptr);
    auto& lg = qlog::logger("test::nothing_installed");
    EXPECT_FALSE(lg.enabled(Level::error));
    qlog::exchange_pipeline(std::move(previous));
}

TEST(Logger, ExistingLoggersFollowANewPipelineAndKeepFields) {
    auto& lg = qlog::logger("test::relevel::inner");
    qlog::ScopedCapture capture("test::relevel=info,test::relevel::inner=warn");
    lg.info("dropped");
    lg.warn("kept", {{"symbol", "BTCUSDT"}, {"count", 3}, {"ok", true}, {"ratio", 0.5}, {"big", 18446744073709551615ull}});
    qlog::logger("test::relevel").info("outer kept");

    const auto events = capture.events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].message, "kept");
    EXPECT_EQ(events[0].target, "test::relevel::inner");
    EXPECT_EQ(events[0].level, Level::warn);
    ASSERT_NE(events[0].field("symbol"), nullptr);
    EXPECT_EQ(*events[0].field("symbol"), "BTCUSDT");
    EXPECT_EQ(*events[0].field("count"), "3");
    EXPECT_EQ(*events[0].field("ok"), "true");
    EXPECT_EQ(*events[0].field("ratio"), "0.5");
    EXPECT_EQ(*events[0].field("big"), "18446744073709551615");
    EXPECT_EQ(events[1].message, "outer kept");
}

TEST(Logger, ScopedCapturePutsThePreviousPipelineBack) {
    auto& lg = qlog::logger("test::scoped");
    qlog::ScopedCapture outer("test::scoped=info");
    {
        qlog::ScopedCapture inner("test::scoped=error");
        lg.info("inner drops");
        EXPECT_TRUE(inner.events().empty());
    }
    lg.info("outer sees");
    ASSERT_EQ(outer.events().size(), 1u);
    EXPECT_EQ(outer.events()[0].message, "outer sees");
}

struct TimestampCase {
    std::string_view name;
    std::chrono::sys_time<std::chrono::microseconds> time;
    std::string_view text;
};

using std::chrono::microseconds;
using std::chrono::sys_days;
const TimestampCase timestamp_cases[] = {
    {"epoch", std::chrono::sys_time<microseconds>{}, "1970-01-01T00:00:00.000000Z"},
    {"leap_day_micros", sys_days{std::chrono::year{2024} / 2 / 29} + std::chrono::hours{23} +
                            std::chrono::minutes{59} + std::chrono::seconds{58} + microseconds{7},
     "2024-02-29T23:59:58.000007Z"},
    {"last_micro_of_year", sys_days{std::chrono::year{2025} / 1 / 1} - microseconds{1}, "2024-12-31T23:59:59.999999Z"},
};

class FormatTimestamp : public ::testing::TestWithParam<TimestampCase> {};

TEST_P(FormatTimestamp, IsRfc3339UtcWithMicros) {
    EXPECT_EQ(qlog::format_timestamp(GetParam().time), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Log, FormatTimestamp, ::testing::ValuesIn(timestamp_cases),
                         [](const auto& info) { return std::string(info.param.name); });

qlog::Event sample_event(std::span<const qlog::Field> fields, std::string_view message) {
    return qlog::Event{
        .level = Level::warn,
        .target = "quelt_terminal::gui",
        .message = message,
        .fields = fields,
        .time = sys_days{std::chrono::year{2024} / 3 / 5} + std::chrono::hours{7} + microseconds{123},
        .location = std::source_location::current(),
        .thread_id = 42,
    };
}

TEST(LogFormat, JsonLineHasTheKeysInOrderAndEscapes) {
    const qlog::Field fields[] = {{"msg", "Tick"}, {"took", "63.5ms"}, {"n", -2}, {"nan", std::numeric_limits<double>::quiet_NaN()},
                                 {"bad", std::string_view("a\xFF" "b")}};
    const auto line = qlog::format_json_line(sample_event(fields, "quote \" and\nbreak"));
    EXPECT_EQ(line.find('\n'), std::string::npos);

    boost::system::error_code ec;
    const auto parsed = boost::json::parse(line, ec);
    ASSERT_FALSE(ec) << line;
    const auto& object = parsed.as_object();
    std::vector<std::string> keys;
    for (const auto& kv : object) keys.emplace_back(kv.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"timestamp", "level", "fields", "filename", "line_number", "threadId"}));
    EXPECT_EQ(object.at("timestamp").as_string(), "2024-03-05T07:00:00.000123Z");
    EXPECT_EQ(object.at("level").as_string(), "WARN");
    EXPECT_EQ(object.at("threadId").as_int64(), 42);
    EXPECT_TRUE(object.at("filename").as_string().ends_with("log_test.cpp"));

    const auto& f = object.at("fields").as_object();
    EXPECT_EQ(f.begin()->key(), "message");
    EXPECT_EQ(f.at("message").as_string(), "quote \" and\nbreak");
    EXPECT_EQ(f.at("took").as_string(), "63.5ms");
    EXPECT_EQ(f.at("n").as_int64(), -2);
    EXPECT_TRUE(f.at("nan").is_string());
    EXPECT_EQ(f.at("bad").as_string(), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(object.find("target"), object.end());
}

TEST(LogFormat, TextLineColoursOnlyWhenAskedAndKeepsOneLine) {
    const qlog::Field fields[] = {{"path", "/tmp/x"}, {"error", "denied\nforged line"}};
    const auto event = sample_event(fields, "Failed to remove old log file");
    const auto plain = qlog::format_text_line(event, false);
    EXPECT_EQ(plain, "2024-03-05T07:00:00.000123Z  WARN Failed to remove old log file path=/tmp/x "
                     "error=denied\\nforged line");
    const auto coloured = qlog::format_text_line(event, true);
    EXPECT_NE(coloured.find("\x1b["), std::string::npos);
    EXPECT_EQ(plain.find('\x1b'), std::string::npos);
}

}  // namespace
