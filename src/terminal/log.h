// src/terminal/log.h
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/util/log.h"

// The program's logging set-up: one global filter, two daily rolling files
// in the data folder's "logs" folder (JSON lines and readable text), warnings
// of the program's own code on the console, and a slot for the telemetry
// capture. Start-up calls `init_logging` once; the exit path and the
// terminate handler call `flush_logs` so queued lines reach the files.
namespace quelt_terminal::log {

// Directives of this variable set every target outside the fixed ones.
inline constexpr std::string_view filter_env_var = "QUELT_LOG";
inline constexpr std::string_view default_directive = "quelt_terminal=info";
// Added last, each replacing an environment directive of the same target, so
// the venue clients and the libraries named here always log at info.
inline constexpr std::array<std::string_view, 30> fixed_directives = {
    "alor=info",       "aster=info",  "binance=info",       "bingx=info",        "bitget=info",
    "bitrue=info",     "bitunix=info", "blofin=info",       "bybit=info",        "coinex=info",
    "ctrader=info",    "edgex=info",  "exchange_core=info", "gate=info",         "hotcoin=info",
    "hyperliquid=info", "kucoin=info", "lighter=info",      "mexc=info",         "okx=info",
    "phemex=info",     "polymarket=info", "toobit=info",    "xt=info",           "quelt_core=info",
    "telemetry=info",  "updater=info", "screener=info",     "screener::link=info", "panes::link=info",
};
// Events of this target reach the files only: the reason the program ends,
// which start-up prints to standard error itself, once.
inline constexpr std::string_view exit_target = "quelt_terminal::exit";
inline constexpr std::string_view console_directives = "quelt_terminal=warn,quelt_core=warn,quelt_terminal::exit=off";

inline constexpr std::string_view json_file_prefix = "quelt-terminal";
inline constexpr std::string_view readable_file_prefix = "quelt-terminal-readable";
inline constexpr std::string_view file_suffix = "log";
inline constexpr std::size_t max_files = 7;
inline constexpr std::size_t queue_capacity = 128'000;
inline constexpr std::chrono::seconds old_file_age{604'800};
// What start-up prints, followed by the error's text, when this fails.
inline constexpr std::string_view init_failed_message = "log initialization failed";

struct LogInitError {
    std::string message;
    std::string to_string() const { return message; }
};

using Clock = std::function<std::chrono::system_clock::time_point()>;

struct LogOptions {
    std::filesystem::path data_folder;
    std::optional<std::string> filter_env;  // the raw value of QUELT_LOG
    std::optional<std::string> no_color;    // the raw value of NO_COLOR
    Clock now = [] { return std::chrono::system_clock::now(); };
    // Where console lines go; standard error when empty.
    std::function<void(std::string_view)> console;
    std::size_t queue_capacity = log::queue_capacity;
};

// The data folder and the two variables as the process sees them now.
LogOptions options_from_environment();

// Installs the pipeline; an error carries the cause's text and installs
// nothing.
[[nodiscard]] std::expected<void, LogInitError> init_logging();
[[nodiscard]] std::expected<void, LogInitError> init_logging(LogOptions options);

// Writes every queued line to the files and flushes them; waits at most a
// couple of seconds per file so a crash path cannot hang on a stuck disk.
// Safe before `init_logging` and from any thread.
void flush_logs();

// The telemetry capture: receives every event that passed the global filter,
// after the files and the console. Empty until telemetry installs itself.
void set_capture_sink(std::shared_ptr<quelt_core::util::log::Sink> sink);

// ---- building blocks, public for tests ----

// Default directive, then the variable's directives, then the fixed ones. An
// unset, empty or non-UTF-8 value, or one of only commas, gives the default.
[[nodiscard]] std::expected<quelt_core::util::log::Filter, LogInitError> build_global_filter(
    const std::optional<std::string>& env_value);

// Colour unless NO_COLOR holds a non-empty value.
bool console_colour(const std::optional<std::string>& no_color);

// "<prefix>.<yyyy-mm-dd>.<suffix>" for the UTC day of `time`.
std::string rolling_file_name(std::string_view prefix, std::string_view suffix,
                              std::chrono::system_clock::time_point time);

struct OldFileFailure {
    std::filesystem::path path;
    std::string error;
};

// Deletes the regular files of `folder` last modified more than a week before
// `now`, whatever their names; folders and links stay. A file that cannot be
// deleted is reported back and skipped; a folder that cannot be listed is an
// error. A missing folder is nothing to do.
[[nodiscard]] std::expected<std::vector<OldFileFailure>, LogInitError> remove_old_log_files(
    const std::filesystem::path& folder, std::chrono::system_clock::time_point now);

// Where queued lines end up; used from the writer's thread only.
class LineOutput {
public:
    virtual ~LineOutput() = default;
    virtual void write(std::string_view line) = 0;
    virtual void flush() = 0;
};

// The daily file of one sink. When it opens a day's file it first deletes its
// own oldest files (named exactly "<prefix>.<date>.<suffix>", oldest date
// first) until `max_files - 1` remain; the day's file is appended to.
class RollingFile final : public LineOutput {
public:
    // Opens today's file; an error when it cannot be opened.
    [[nodiscard]] static std::expected<std::unique_ptr<RollingFile>, LogInitError> open(
        std::filesystem::path folder, std::string prefix, std::string suffix, Clock now);
    ~RollingFile() override;

    void write(std::string_view line) override;
    void flush() override;
    std::filesystem::path current_path() const;

private:
    RollingFile(std::filesystem::path folder, std::string prefix, std::string suffix, Clock now);
    [[nodiscard]] std::expected<void, LogInitError> open_for(std::chrono::system_clock::time_point time);
    void prune();

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A bounded queue in front of an output, drained by a thread of its own. A
// line that finds the queue full is dropped: a logging call never waits for
// the disk.
class LineWriter {
public:
    LineWriter(std::unique_ptr<LineOutput> output, std::size_t capacity);
    ~LineWriter();  // writes what is queued, then stops
    LineWriter(const LineWriter&) = delete;
    LineWriter& operator=(const LineWriter&) = delete;

    // False when the line was dropped.
    bool push(std::string line);
    // Waits until every line accepted so far is written and flushed, or the
    // timeout passes; true when it got there.
    bool flush(std::chrono::milliseconds timeout);
    std::size_t dropped() const;

private:
    void run();

    std::unique_ptr<LineOutput> output_;
    const std::size_t capacity_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable written_cv_;
    std::deque<std::string> queue_;
    std::size_t accepted_ = 0;
    std::size_t written_ = 0;
    std::size_t dropped_ = 0;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace quelt_terminal::log
