// src/telemetry/event.cpp
#include "telemetry/event.h"

#include <array>
#include <cstdint>

#include "core/storage/data/cache_records.h"

namespace telemetry {
namespace {

constexpr std::array<std::string_view, 3> level_names = {"ERROR", "WARN", "PANIC"};

}  // namespace

std::string_view level_name(Level level) { return level_names.at(static_cast<std::size_t>(level)); }

std::optional<Level> level_from_name(std::string_view name) {
    for (std::size_t i = 0; i < level_names.size(); ++i)
        if (level_names[i] == name) return static_cast<Level>(i);
    return std::nullopt;
}

std::optional<Level> level_from_index(std::uint64_t index) {
    if (index >= level_names.size()) return std::nullopt;
    return static_cast<Level>(index);
}

std::string format_event_time(EventTime time) {
    return quelt_core::storage::data::format_rfc3339(quelt_core::storage::data::DateTime{time});
}

std::optional<EventTime> parse_event_time(std::string_view text) {
    auto parsed = quelt_core::storage::data::parse_rfc3339(text);
    if (!parsed) return std::nullopt;
    return parsed->value;
}

}  // namespace telemetry
