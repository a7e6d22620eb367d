// tests/telemetry/numbered_events.h
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "telemetry/event.h"

namespace telemetry_test {

inline const telemetry::EventTime numbered_base{std::chrono::sys_days{std::chrono::year{2024} / 3 / 5} +
                                                std::chrono::hours{7} + std::chrono::minutes{8} +
                                                std::chrono::seconds{9}};

// Distinct error events in time order: the n-th one n milliseconds after a
// fixed moment, so that equal numbers make equal events.
inline telemetry::TelemetryEvent numbered(int n) {
    telemetry::TelemetryEvent e;
    e.ts = numbered_base + std::chrono::milliseconds{n};
    e.level = telemetry::Level::ERROR;
    e.target = "quelt_terminal";
    e.message = "event " + std::to_string(n);
    return e;
}

inline std::vector<telemetry::TelemetryEvent> numbered_range(int first, int count) {
    std::vector<telemetry::TelemetryEvent> events;
    for (int i = first; i < first + count; ++i) events.push_back(numbered(i));
    return events;
}

}  // namespace telemetry_test
