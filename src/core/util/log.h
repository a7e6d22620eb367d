// src/core/util/log.h
#pragma once

#include <atomic>
#include <chrono>
#include <concepts>
#include <cstdint>
#include <expected>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <source_location>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

// Structured logging for every library: a logger per target (the namespace
// path of the code that logs), events with named fields, and one pipeline of
// sinks that start-up installs. Until a pipeline is installed every target is
// off: nothing is recorded and a logging call costs one relaxed load, so unit
// tests and early start-up stay quiet without any set-up.
//
//     static auto& lg = quelt_core::util::log::logger("exchange_core::ws");
//     lg.warn("Slow update", {{"msg", name}, {"took", took_text}});
//
// Field values borrow their text: nothing is copied or formatted unless the
// level is on. A value that is costly to build is guarded with
// `if (lg.enabled(Level::debug))`. Secrets never go into a message or field.
namespace quelt_core::util::log {

enum class Level : std::uint8_t { trace, debug, info, warn, error, off };

// "TRACE", "DEBUG", "INFO", "WARN", "ERROR", "OFF".
std::string_view level_name(Level level);

// The value of one field: borrowed text, a number or a flag.
class Value {
public:
    Value(std::string_view text) : v_(text) {}
    Value(const char* text) : v_(text ? std::string_view(text) : std::string_view()) {}
    Value(const std::string& text) : v_(std::string_view(text)) {}
    Value(bool flag) : v_(flag) {}
    // Characters are left out on purpose: 'x' would print as a number.
    template <std::signed_integral T>
        requires(!std::same_as<T, bool> && !std::same_as<T, char> && !std::same_as<T, signed char>)
    Value(T number) : v_(static_cast<std::int64_t>(number)) {}
    template <std::unsigned_integral T>
        requires(!std::same_as<T, bool> && !std::same_as<T, unsigned char> && !std::same_as<T, char8_t>)
    Value(T number) : v_(static_cast<std::uint64_t>(number)) {}
    template <std::floating_point T>
    Value(T number) : v_(static_cast<double>(number)) {}

    using Variant = std::variant<std::string_view, std::int64_t, std::uint64_t, double, bool>;
    const Variant& get() const { return v_; }
    // The value as the readable line shows it (text unquoted).
    std::string to_string() const;

private:
    Variant v_;
};

// "message" is the event's own message in the rendered forms; avoid it as a key.
struct Field {
    std::string_view key;
    Value value;
};

// One event as the sinks see it; valid only during the sink call.
struct Event {
    Level level = Level::info;
    std::string_view target;
    std::string_view message;
    std::span<const Field> fields;
    std::chrono::system_clock::time_point time;
    std::source_location location;
    std::uint64_t thread_id = 0;
};

// A destination of events. Called from any thread, so an implementation
// brings its own lock.
class Sink {
public:
    virtual ~Sink() = default;
    virtual void write(const Event& event) = 0;
    // Waits until what was written so far has reached its destination.
    virtual void flush() {}
};

// A target prefix with a level; an empty target is the level alone.
struct Directive {
    std::string target;
    Level level = Level::trace;
    bool operator==(const Directive&) const = default;
};

// "target=level", "level" or "target" (all levels); the reason on failure.
[[nodiscard]] std::expected<Directive, std::string> parse_directive(std::string_view text);

// The most specific directive whose target is a prefix of the event's
// target decides; an event that no directive matches is not recorded.
class Filter {
public:
    // A comma-separated list; empty pieces are skipped.
    [[nodiscard]] static std::expected<Filter, std::string> parse(std::string_view list);

    // Replaces a directive of the same target.
    void add(Directive directive);
    // The lowest level recorded for the target; `off` when none matches.
    Level threshold(std::string_view target) const;
    bool allows(std::string_view target, Level level) const;
    const std::vector<Directive>& directives() const { return directives_; }

private:
    std::vector<Directive> directives_;
};

// A logger per target, created on first use and kept for the process, so a
// reference to it may be held anywhere, static storage included.
class Logger {
public:
    explicit Logger(std::string target) : target_(std::move(target)) {}
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    const std::string& target() const { return target_; }
    bool enabled(Level level) const {
        return static_cast<std::uint8_t>(level) >= threshold_.load(std::memory_order_relaxed);
    }

    void log(Level level, std::string_view message, std::initializer_list<Field> fields = {},
             std::source_location location = std::source_location::current()) const {
        if (level != Level::off && enabled(level)) emit(level, message, fields, location);
    }
    void trace(std::string_view message, std::initializer_list<Field> fields = {},
               std::source_location location = std::source_location::current()) const {
        log(Level::trace, message, fields, location);
    }
    void debug(std::string_view message, std::initializer_list<Field> fields = {},
               std::source_location location = std::source_location::current()) const {
        log(Level::debug, message, fields, location);
    }
    void info(std::string_view message, std::initializer_list<Field> fields = {},
              std::source_location location = std::source_location::current()) const {
        log(Level::info, message, fields, location);
    }
    void warn(std::string_view message, std::initializer_list<Field> fields = {},
              std::source_location location = std::source_location::current()) const {
        log(Level::warn, message, fields, location);
    }
    void error(std::string_view message, std::initializer_list<Field> fields = {},
               std::source_location location = std::source_location::current()) const {
        log(Level::error, message, fields, location);
    }

    // A field list built at run time (for example from a map).
    void log(Level level, std::string_view message, std::span<const Field> fields,
             std::source_location location = std::source_location::current()) const {
        if (level != Level::off && enabled(level)) emit(level, message, fields, location);
    }

private:
    friend class Registry;
    void emit(Level level, std::string_view message, std::span<const Field> fields,
              std::source_location location) const;

    std::string target_;
    std::atomic<std::uint8_t> threshold_{static_cast<std::uint8_t>(Level::off)};
};

// The logger of a target such as "quelt_core::order_book::sequence".
Logger& logger(std::string_view target);

// What every event that passes the filter goes through, sinks in order.
struct Pipeline {
    Filter filter;
    std::vector<std::shared_ptr<Sink>> sinks;
};

// Replaces the process-wide pipeline and re-levels every logger.
void install(Pipeline pipeline);
// The same, handing back the pipeline that was installed (null when none),
// so a test can put it back.
std::shared_ptr<const Pipeline> exchange_pipeline(std::shared_ptr<const Pipeline> pipeline);
// Flushes every sink of the installed pipeline.
void flush();

// Rendered forms shared by the sinks.
// RFC 3339 in UTC with six fractional digits: "2024-03-05T07:08:09.000123Z".
std::string format_timestamp(std::chrono::system_clock::time_point time);
// One JSON object with the keys "timestamp", "level", "fields" (message
// first), "filename", "line_number" and "threadId", without a line break.
std::string format_json_line(const Event& event);
// Time stamp, level, message and key=value fields; the level is coloured
// only when asked for. No target, thread or source location.
std::string format_text_line(const Event& event, bool color);

// An event kept by value, for tests and for sinks that hand events on.
struct CapturedEvent {
    Level level = Level::info;
    std::string target;
    std::string message;
    std::vector<std::pair<std::string, std::string>> fields;

    // The value of a field, or nullptr.
    const std::string* field(std::string_view key) const;
};

class CaptureSink final : public Sink {
public:
    void write(const Event& event) override;
    std::vector<CapturedEvent> events() const;

private:
    mutable std::mutex mutex_;
    std::vector<CapturedEvent> events_;
};

// Installs a pipeline with one capture sink for the life of the object and
// puts the previous pipeline back afterwards. For tests that check log lines.
class ScopedCapture {
public:
    explicit ScopedCapture(std::string_view directives = "trace");
    ~ScopedCapture();
    ScopedCapture(const ScopedCapture&) = delete;
    ScopedCapture& operator=(const ScopedCapture&) = delete;

    std::vector<CapturedEvent> events() const { return sink_->events(); }

private:
    std::shared_ptr<CaptureSink> sink_;
    std::shared_ptr<const Pipeline> previous_;
};

}  // namespace quelt_core::util::log
