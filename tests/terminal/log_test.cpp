#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <latch>
#include <mutex>

#include <boost/json.hpp>
#include <fmt/format.h>

#include "core/util/log.h"
#include "terminal/log.h"

namespace {

namespace fs = std::filesystem;
namespace qlog = quelt_core::util::log;
namespace tlog = quelt_terminal::log;
using qlog::Level;
using std::chrono::sys_days;
using std::chrono::system_clock;

class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "quelt-log-XXXXXX").string();
        if (::mkdtemp(pattern.data())) path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

std::vector<std::string> read_lines(const fs::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

bool any_line_has(const std::vector<std::string>& lines, std::string_view text) {
    return std::ranges::any_of(lines, [&](const auto& l) { return l.find(text) != std::string::npos; });
}

// ---- the global filter ----

struct FilterCase {
    std::string_view name;
    std::optional<std::string> env;
    std::string_view target;
    Level level;
    bool recorded;
};

const FilterCase filter_cases[] = {
    {"unset_main_info", std::nullopt, "quelt_terminal::gui", Level::info, true},
    {"unset_main_debug", std::nullopt, "quelt_terminal::gui", Level::debug, false},
    {"unset_venue_info", std::nullopt, "binance::ws", Level::info, true},
    {"unset_other_library_is_off", std::nullopt, "some_library", Level::error, false},
    {"fixed_venue_not_lowered", "binance=debug", "binance", Level::debug, false},
    {"fixed_link_not_lowered", "screener::link=trace", "screener::link", Level::debug, false},
    {"fixed_core_not_silenced", "quelt_core=off", "quelt_core::storage::io", Level::info, true},
    {"main_raised", "quelt_terminal=debug", "quelt_terminal::gui", Level::debug, true},
    {"main_silenced", "quelt_terminal=off", "quelt_terminal::gui", Level::error, false},
    {"level_alone_replaces_default", "debug", "some_library::x", Level::debug, true},
    {"level_alone_reaches_main", "debug", "quelt_terminal", Level::debug, true},
    {"level_alone_keeps_fixed", "debug", "okx", Level::debug, false},
    {"env_without_main_drops_default", "some_library=info", "quelt_terminal", Level::error, false},
    {"only_commas_gives_default", ",,", "quelt_terminal", Level::info, true},
    {"empty_gives_default", "", "quelt_terminal", Level::info, true},
    {"not_utf8_gives_default", "\xFF=debug", "quelt_terminal", Level::info, true},
};

class GlobalFilter : public ::testing::TestWithParam<FilterCase> {};

TEST_P(GlobalFilter, FixedTargetsStayAtInfo) {
    const auto& c = GetParam();
    const auto filter = tlog::build_global_filter(c.env);
    ASSERT_TRUE(filter.has_value()) << filter.error().to_string();
    EXPECT_EQ(filter->allows(c.target, c.level), c.recorded);
}

INSTANTIATE_TEST_SUITE_P(Log, GlobalFilter, ::testing::ValuesIn(filter_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GlobalFilter, MalformedValueIsAnErrorNamingIt) {
    for (const std::string env : {"binance=loud", "quelt_terminal=debug,=info", "a b"}) {
        const auto filter = tlog::build_global_filter(env);
        ASSERT_FALSE(filter.has_value()) << env;
        EXPECT_FALSE(filter.error().to_string().empty());
    }
}

TEST(ConsoleColour, OnUnlessNoColorHoldsAValue) {
    EXPECT_TRUE(tlog::console_colour(std::nullopt));
    EXPECT_TRUE(tlog::console_colour(""));
    EXPECT_FALSE(tlog::console_colour("1"));
    EXPECT_FALSE(tlog::console_colour("false"));
}

// ---- the installed pipeline ----

const auto start_day = sys_days{std::chrono::year{2024} / 3 / 5};

class LogSetup : public ::testing::Test {
protected:
    void TearDown() override {
        tlog::set_capture_sink(nullptr);
        qlog::exchange_pipeline(nullptr);
    }

    // A clock that stands on a chosen day; real time until one is chosen.
    tlog::LogOptions options() {
        tlog::LogOptions o;
        o.data_folder = dir_.path() / "data";
        o.now = [this] {
            const auto us = fake_us_.load();
            return us == 0 ? system_clock::now() : system_clock::time_point{std::chrono::microseconds{us}};
        };
        o.console = [this](std::string_view line) {
            std::lock_guard lock(console_mutex_);
            console_.emplace_back(line);
        };
        return o;
    }
    void set_day(sys_days day) {
        fake_us_ = std::chrono::duration_cast<std::chrono::microseconds>((day + std::chrono::hours{10}).time_since_epoch())
                       .count();
    }
    fs::path logs() const { return dir_.path() / "data" / "logs"; }
    std::vector<std::string> console() {
        std::lock_guard lock(console_mutex_);
        return console_;
    }

    TempDir dir_;
    std::atomic<std::int64_t> fake_us_{0};
    std::mutex console_mutex_;
    std::vector<std::string> console_;
};

TEST_F(LogSetup, RoutesEventsToFilesAndConsoleByTarget) {
    set_day(start_day);
    auto capture = std::make_shared<qlog::CaptureSink>();
    tlog::set_capture_sink(capture);
    auto o = options();
    o.no_color = "";
    ASSERT_TRUE(tlog::init_logging(o).has_value());

    const auto& gui = qlog::logger("quelt_terminal::gui");
    gui.info("opened", {{"window", 1}});
    gui.debug("hidden");
    gui.warn("gui warning");
    qlog::logger("binance::ws").warn("venue warning");
    qlog::logger("quelt_core::storage").warn("core warning");
    tlog::flush_logs();

    const auto json = read_lines(logs() / "quelt-terminal.2024-03-05.log");
    const auto readable = read_lines(logs() / "quelt-terminal-readable.2024-03-05.log");
    for (const auto& lines : {json, readable}) {
        ASSERT_EQ(lines.size(), 4u);
        EXPECT_FALSE(any_line_has(lines, "hidden"));
        EXPECT_FALSE(any_line_has(lines, "\x1b"));
        EXPECT_TRUE(any_line_has(lines, "venue warning"));
    }
    EXPECT_TRUE(any_line_has(readable, " INFO opened window=1"));

    const auto first = boost::json::parse(json[0]).as_object();
    EXPECT_EQ(first.at("level").as_string(), "INFO");
    EXPECT_EQ(first.at("fields").at("message").as_string(), "opened");
    EXPECT_EQ(first.at("fields").at("window").as_int64(), 1);
    EXPECT_TRUE(first.contains("threadId"));
    EXPECT_FALSE(first.contains("target"));

    // The console takes warnings of the program and the core library only,
    // coloured because NO_COLOR is empty.
    const auto shown = console();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_NE(shown[0].find("gui warning"), std::string::npos);
    EXPECT_NE(shown[0].find("\x1b["), std::string::npos);
    EXPECT_NE(shown[1].find("core warning"), std::string::npos);

    // The telemetry capture sees what passed the global filter.
    const auto captured = capture->events();
    ASSERT_EQ(captured.size(), 4u);
    EXPECT_EQ(captured[2].target, "binance::ws");
}

TEST_F(LogSetup, NoColorKeepsTheConsolePlain) {
    auto o = options();
    o.no_color = "1";
    ASSERT_TRUE(tlog::init_logging(o).has_value());
    qlog::logger("quelt_terminal").error("plain");
    const auto shown = console();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].find('\x1b'), std::string::npos);
}

// Start-up prints why the program ends itself, in one line: the same event
// on the console would say it twice.
TEST_F(LogSetup, TheExitReasonReachesTheFilesOnly) {
    set_day(start_day);
    ASSERT_TRUE(tlog::init_logging(options()).has_value());
    qlog::logger(tlog::exit_target).error("Application error: no display");
    qlog::logger("quelt_terminal").error("shown");
    tlog::flush_logs();
    const auto shown = console();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("shown"), std::string::npos);
    for (const auto* name : {"quelt-terminal.2024-03-05.log", "quelt-terminal-readable.2024-03-05.log"})
        EXPECT_TRUE(any_line_has(read_lines(logs() / name), "Application error: no display")) << name;
}

TEST_F(LogSetup, LinesLoggedRightBeforeAFlushAreInTheFile) {
    set_day(start_day);
    ASSERT_TRUE(tlog::init_logging(options()).has_value());
    const auto& lg = qlog::logger("quelt_terminal::flush");
    for (int i = 0; i < 5000; ++i) lg.info("line", {{"i", i}});
    tlog::flush_logs();
    const auto lines = read_lines(logs() / "quelt-terminal.2024-03-05.log");
    ASSERT_EQ(lines.size(), 5000u);
    EXPECT_NE(lines.back().find(R"("i":4999)"), std::string::npos);
}

TEST_F(LogSetup, RemovesFilesOlderThanAWeekAtStart) {
    fs::create_directories(logs() / "archive");
    const auto now = fs::file_time_type::clock::now();
    const auto age = [&](const fs::path& p, int days) { fs::last_write_time(p, now - std::chrono::days{days}); };
    std::ofstream(logs() / "notes.txt") << "x";
    std::ofstream(logs() / "quelt-terminal.2020-01-01.log") << "x";
    std::ofstream(logs() / "archive" / "inner.log") << "x";
    age(logs() / "notes.txt", 8);
    age(logs() / "quelt-terminal.2020-01-01.log", 6);
    age(logs() / "archive" / "inner.log", 30);
    age(logs() / "archive", 30);

    ASSERT_TRUE(tlog::init_logging(options()).has_value());
    EXPECT_FALSE(fs::exists(logs() / "notes.txt"));
    EXPECT_TRUE(fs::exists(logs() / "quelt-terminal.2020-01-01.log"));
    EXPECT_TRUE(fs::exists(logs() / "archive" / "inner.log"));
}

TEST_F(LogSetup, CreatesAMissingDataFolder) {
    ASSERT_FALSE(fs::exists(dir_.path() / "data"));
    ASSERT_TRUE(tlog::init_logging(options()).has_value());
    EXPECT_TRUE(fs::is_directory(logs()));
}

TEST_F(LogSetup, FailuresAreReturnedAndInstallNothing) {
    auto malformed = options();
    malformed.filter_env = "binance=loud";
    const auto bad_filter = tlog::init_logging(malformed);
    ASSERT_FALSE(bad_filter.has_value());
    EXPECT_NE(bad_filter.error().to_string().find("binance=loud"), std::string::npos);
    EXPECT_FALSE(qlog::logger("quelt_terminal").enabled(Level::error));

    // A data folder that is a file: the log folder cannot be made.
    std::ofstream(dir_.path() / "file") << "x";
    auto blocked = options();
    blocked.data_folder = dir_.path() / "file";
    EXPECT_FALSE(tlog::init_logging(blocked).has_value());
    EXPECT_FALSE(qlog::logger("quelt_terminal").enabled(Level::error));
}

TEST_F(LogSetup, RollsOverAtTheUtcDayAndKeepsSevenFilesPerSink) {
    fs::create_directories(logs());
    for (int d = 1; d <= 10; ++d) {
        const auto name = fmt::format("2024-02-{:02}", 19 + d);
        std::ofstream(logs() / ("quelt-terminal." + name + ".log")) << "old\n";
        std::ofstream(logs() / ("quelt-terminal-readable." + name + ".log")) << "old\n";
    }
    set_day(start_day);
    ASSERT_TRUE(tlog::init_logging(options()).has_value());

    const auto count = [&](std::string_view prefix) {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(logs())) {
            const auto n = e.path().filename().string();
            if (n.starts_with(std::string(prefix) + ".2")) names.push_back(n);
        }
        std::ranges::sort(names);
        return names;
    };
    // Each sink keeps its own seven; the readable files do not count against
    // the JSON files although their names share the beginning.
    auto json = count("quelt-terminal");
    auto readable = count("quelt-terminal-readable");
    ASSERT_EQ(json.size(), 7u);
    ASSERT_EQ(readable.size(), 7u);
    EXPECT_EQ(json.front(), "quelt-terminal.2024-02-24.log");
    EXPECT_EQ(json.back(), "quelt-terminal.2024-03-05.log");

    set_day(start_day + std::chrono::days{1});
    qlog::logger("quelt_terminal").info("next day");
    tlog::flush_logs();
    json = count("quelt-terminal");
    readable = count("quelt-terminal-readable");
    ASSERT_EQ(json.size(), 7u);
    ASSERT_EQ(readable.size(), 7u);
    EXPECT_EQ(json.front(), "quelt-terminal.2024-02-25.log");
    EXPECT_EQ(read_lines(logs() / "quelt-terminal.2024-03-06.log").size(), 1u);
    EXPECT_TRUE(read_lines(logs() / "quelt-terminal.2024-03-05.log").empty());
}

TEST(RollingFileName, IsPrefixDateSuffixInUtc) {
    const auto t = sys_days{std::chrono::year{2024} / 12 / 31} + std::chrono::hours{23} + std::chrono::minutes{59};
    EXPECT_EQ(tlog::rolling_file_name("quelt-terminal", "log", t), "quelt-terminal.2024-12-31.log");
    EXPECT_EQ(tlog::rolling_file_name("quelt-terminal", "log", t + std::chrono::minutes{1}),
              "quelt-terminal.2025-01-01.log");
}

// An output whose first write blocks until released.
class StuckOutput final : public tlog::LineOutput {
public:
    StuckOutput(std::latch& entered, std::latch& release, std::vector<std::string>& lines)
        : entered_(entered), release_(release), lines_(lines) {}
    void write(std::string_view line) override {
        if (lines_.empty()) {
            entered_.count_down();
            release_.wait();
        }
        lines_.emplace_back(line);
    }
    void flush() override {}

private:
    std::latch& entered_;
    std::latch& release_;
    std::vector<std::string>& lines_;
};

TEST(LineWriter, FullQueueDropsLinesWithoutWaiting) {
    std::latch entered(1), release(1);
    std::vector<std::string> lines;
    {
        tlog::LineWriter writer(std::make_unique<StuckOutput>(entered, release, lines), 2);
        ASSERT_TRUE(writer.push("1"));
        entered.wait();  // the writer holds line 1 and is stuck on the disk
        EXPECT_TRUE(writer.push("2"));
        EXPECT_TRUE(writer.push("3"));
        EXPECT_FALSE(writer.push("4"));
        EXPECT_EQ(writer.dropped(), 1u);
        EXPECT_FALSE(writer.flush(std::chrono::milliseconds{1}));
        release.count_down();
        EXPECT_TRUE(writer.flush(std::chrono::seconds{10}));
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"1", "2", "3"}));
}

}  // namespace
