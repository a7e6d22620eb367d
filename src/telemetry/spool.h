// src/telemetry/spool.h
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "telemetry/event.h"

// The spool file: the events not yet delivered, carried across restarts.
// One MessagePack array of events, oldest first, each a map keyed by the
// event's field names in field order.
namespace telemetry {

inline constexpr std::size_t max_pending_events = 2000;
inline constexpr std::string_view spool_file_name = "telemetry_pending.msgpack";

// The spool path, set once by start-up before the panic handling is in
// place; a later call is ignored. Until it is set, loading gives nothing and
// saving does nothing.
void telemetry_set_spool_path(std::filesystem::path path);
[[nodiscard]] std::optional<std::filesystem::path> telemetry_spool_path();

// The file's bytes: absent optional fields and empty field maps left out,
// every header in its shortest form.
[[nodiscard]] std::string encode_spool(const std::vector<TelemetryEvent>& events);
// Also takes an event as an array of its fields in order, a time with any
// offset, and a level by index; ignores unknown keys. The reason on failure.
[[nodiscard]] std::expected<std::vector<TelemetryEvent>, std::string> decode_spool(std::string_view bytes);

// The events of the file; nothing when it is missing, unreadable or cannot
// be decoded (the file itself is left for the next save to replace).
[[nodiscard]] std::vector<TelemetryEvent> load_pending_events(const std::filesystem::path& spool);
[[nodiscard]] std::vector<TelemetryEvent> load_pending_events();

// An empty list deletes the file (one already gone is no error).
// Otherwise the folder is created and the list written to "<stem>.tmp"
// beside the file (made afresh, for the owner only), flushed and renamed
// over it, so a crash leaves the old list or the new one. Saves of the
// process take turns; one that cannot get its turn within `wait` fails
// rather than hang a dying thread.
[[nodiscard]] std::expected<void, std::error_code> save_pending_events(
    const std::filesystem::path& spool, const std::vector<TelemetryEvent>& events,
    std::chrono::milliseconds wait = std::chrono::seconds(5));
[[nodiscard]] std::expected<void, std::error_code> save_pending_events(const std::vector<TelemetryEvent>& events);

// Edits the list in memory; true to save the result, false to leave the
// file as it is.
using PendingChange = std::function<bool(std::vector<TelemetryEvent>& pending)>;

// Loads the file, applies `change` and saves the result while holding the
// lock saves take turns on, so a writer never works from a list another
// writer is about to replace. Without the lock within `wait` nothing is
// changed and `change` is not called. A failed save after `change` ran is
// returned; what `change` took from elsewhere is then only in its hands.
[[nodiscard]] std::expected<void, std::error_code> update_pending_events(
    const std::filesystem::path& spool, const PendingChange& change,
    std::chrono::milliseconds wait = std::chrono::seconds(5));

// `more` appended behind `pending`, then the oldest dropped down to
// `max_pending_events`.
void merge_pending(std::vector<TelemetryEvent>& pending, std::vector<TelemetryEvent> more);

}  // namespace telemetry
