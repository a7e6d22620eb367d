// src/telemetry/capture.cpp
#include "telemetry/capture.h"

#include <utility>

#include "telemetry/scrub.h"

namespace telemetry {
namespace {

namespace ulog = quelt_core::util::log;

constexpr std::string_view own_target_prefix = "telemetry";

// FNV-1a; 0xFF never occurs in UTF-8, so it keeps ("ab", "c") apart from
// ("a", "bc").
std::uint64_t warning_hash(std::string_view target, std::string_view message) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    auto feed = [&](unsigned char byte) {
        hash ^= byte;
        hash *= 0x100000001b3ULL;
    };
    for (const char c : target) feed(static_cast<unsigned char>(c));
    feed(0xFF);
    for (const char c : message) feed(static_cast<unsigned char>(c));
    return hash;
}

// Events built by hand may carry no time; the moment of capture stands in.
EventTime capture_time(std::chrono::system_clock::time_point logged) {
    if (logged == std::chrono::system_clock::time_point{}) logged = std::chrono::system_clock::now();
    return std::chrono::time_point_cast<std::chrono::nanoseconds>(logged);
}

}  // namespace

std::atomic<bool>& telemetry_switch() {
    static std::atomic<bool> on{true};
    return on;
}

bool TelemetryState::first_report_of(std::uint64_t hash) {
    std::lock_guard lock(warnings_mutex_);
    if (reported_warning_hashes_.contains(hash)) return false;
    if (reported_warning_hashes_.size() >= max_reported_warnings) return false;
    reported_warning_hashes_.insert(hash);
    return true;
}

void TelemetryState::should_report(TelemetryEvent event) {
    if (event.level == Level::WARN && !first_report_of(warning_hash(event.target, event.message))) return;
    std::lock_guard lock(queue_mutex_);
    while (queue_.size() >= max_queued_events) queue_.pop_front();
    queue_.push_back(std::move(event));
}

std::vector<TelemetryEvent> TelemetryState::drain() {
    std::lock_guard lock(queue_mutex_);
    std::vector<TelemetryEvent> events(std::make_move_iterator(queue_.begin()), std::make_move_iterator(queue_.end()));
    queue_.clear();
    return events;
}

std::vector<TelemetryEvent> TelemetryState::drain_within(std::chrono::milliseconds wait) {
    std::unique_lock lock(queue_mutex_, std::defer_lock);
    if (!lock.try_lock_for(wait)) return {};
    std::vector<TelemetryEvent> events(std::make_move_iterator(queue_.begin()), std::make_move_iterator(queue_.end()));
    queue_.clear();
    return events;
}

std::size_t TelemetryState::size() const {
    std::lock_guard lock(queue_mutex_);
    return queue_.size();
}

TelemetryState& telemetry_state() {
    static TelemetryState state;
    return state;
}

void telemetry_should_report(TelemetryEvent event) {
    if (!telemetry_switch().load(std::memory_order_relaxed)) return;
    telemetry_state().should_report(std::move(event));
}

std::vector<TelemetryEvent> drain_telemetry_queue() { return telemetry_state().drain(); }

std::optional<TelemetryEvent> event_from_log(const ulog::Event& event) {
    Level level;
    if (event.level == ulog::Level::warn)
        level = Level::WARN;
    else if (event.level == ulog::Level::error)
        level = Level::ERROR;
    else
        return std::nullopt;
    if (event.target.starts_with(own_target_prefix)) return std::nullopt;

    std::string message = valid_utf8(event.message);
    std::map<std::string, std::string> fields;
    for (const auto& field : event.fields) {
        if (field.key == "message")
            message = valid_utf8(field.value.to_string());
        else
            fields.insert_or_assign(valid_utf8(field.key), valid_utf8(field.value.to_string()));
    }

    TelemetryEvent out;
    out.ts = capture_time(event.time);
    out.level = level;
    out.target = valid_utf8(event.target);
    out.message = cut_to_bytes(redact_url_credentials(message), max_message_bytes);
    if (const std::string_view file = event.location.file_name(); !file.empty()) {
        out.file = valid_utf8(file);
        out.line = event.location.line();
    }
    out.fields = scrub_sensitive_fields(std::move(fields));
    return out;
}

TelemetryLayer::TelemetryLayer(const std::atomic<bool>& panicking, TelemetryState& state,
                               const std::atomic<bool>& enabled)
    : panicking_(panicking), state_(state), enabled_(enabled) {}

void TelemetryLayer::write(const ulog::Event& event) {
    if (!enabled_.load(std::memory_order_relaxed) || panicking_.load(std::memory_order_relaxed)) return;
    // Capture must never disturb the code that logs.
    try {
        if (auto captured = event_from_log(event)) state_.should_report(std::move(*captured));
    } catch (...) {
    }
}

}  // namespace telemetry
