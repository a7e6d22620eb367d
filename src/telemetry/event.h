// src/telemetry/event.h
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

// One reported warning, error or panic as it travels from the capture to
// the spool file and on to the collector.
namespace telemetry {

// Declaration order is the index a compact encoding carries.
enum class Level : std::uint8_t { ERROR, WARN, PANIC };

// "ERROR", "WARN", "PANIC".
[[nodiscard]] std::string_view level_name(Level level);
// Exact names only; nothing for any other text.
[[nodiscard]] std::optional<Level> level_from_name(std::string_view name);
// 0 to 2; nothing beyond.
[[nodiscard]] std::optional<Level> level_from_index(std::uint64_t index);

using EventTime = std::chrono::sys_time<std::chrono::nanoseconds>;

struct TelemetryEvent {
    EventTime ts{};
    Level level = Level::ERROR;
    std::string target;
    std::string message;
    std::optional<std::string> file;
    std::optional<std::uint32_t> line;
    std::map<std::string, std::string> fields;
    std::optional<std::string> backtrace;

    bool operator==(const TelemetryEvent&) const = default;
};

// RFC 3339 in UTC with "Z": no fraction when the nanoseconds are zero, else
// the fewest of 3, 6 or 9 digits that show the value exactly.
[[nodiscard]] std::string format_event_time(EventTime time);
// RFC 3339 with any offset ("Z" or +hh:mm / -hh:mm), turned into UTC. More
// than nine fraction digits are cut, not rounded. Nothing on any other text.
[[nodiscard]] std::optional<EventTime> parse_event_time(std::string_view text);

}  // namespace telemetry
