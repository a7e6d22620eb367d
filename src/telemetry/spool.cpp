// src/telemetry/spool.cpp
#include "telemetry/spool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <limits>
#include <mutex>
#include <sstream>

#include "core/codec/msgpack.h"

namespace telemetry {
namespace {

namespace fs = std::filesystem;
using quelt_core::codec::MsgpackReader;
using quelt_core::codec::MsgpackWriter;
using quelt_core::codec::ValueKind;

template <class T>
using Decoded = std::expected<T, std::string>;

// However many events a header announces, no more than this is reserved
// before they are actually read.
constexpr std::size_t max_reserved_bytes = 1 << 20;

constexpr std::array<std::string_view, 8> field_names = {"ts",   "level",  "target", "message",
                                                         "file", "line",   "fields", "backtrace"};
constexpr std::size_t required_fields = 4;

struct PathCell {
    std::mutex mutex;
    std::optional<fs::path> value;
};

PathCell& spool_cell() {
    static PathCell cell;
    return cell;
}

// Held across a whole load, change and save, so two writers never work
// from the same old list and one of them overwrite the other's events.
std::timed_mutex& spool_mutex() {
    static std::timed_mutex mutex;
    return mutex;
}

template <class T>
std::unexpected<std::string> failed(const quelt_core::codec::DecodeResult<T>& result) {
    return std::unexpected(result.error().to_string());
}

Decoded<std::string> read_text(MsgpackReader& r) {
    auto text = r.read_string();
    if (!text) return failed(text);
    return std::move(*text);
}

// True when a nil stood there (and was consumed).
Decoded<bool> take_nil(MsgpackReader& r) {
    auto some = r.begin_option();
    if (!some) return failed(some);
    return !*some;
}

Decoded<std::optional<std::string>> read_optional_text(MsgpackReader& r) {
    auto nil = take_nil(r);
    if (!nil) return std::unexpected(nil.error());
    if (*nil) return std::optional<std::string>{};
    auto text = read_text(r);
    if (!text) return std::unexpected(text.error());
    return std::optional<std::string>(std::move(*text));
}

Decoded<Level> read_level(MsgpackReader& r) {
    auto kind = r.peek_kind();
    if (!kind) return failed(kind);
    if (*kind == ValueKind::integer) {
        auto index = r.read_u64("a level index");
        if (!index) return failed(index);
        if (auto level = level_from_index(*index)) return *level;
        return std::unexpected("level index " + std::to_string(*index) + " out of range");
    }
    auto name = read_text(r);
    if (!name) return std::unexpected(name.error());
    if (auto level = level_from_name(*name)) return *level;
    return std::unexpected("unknown level `" + *name + "`");
}

Decoded<std::map<std::string, std::string>> read_fields(MsgpackReader& r) {
    std::map<std::string, std::string> fields;
    auto nil = take_nil(r);
    if (!nil) return std::unexpected(nil.error());
    if (*nil) return fields;
    if (auto hint = r.begin_map(); !hint) return failed(hint);
    for (;;) {
        auto more = r.map_next();
        if (!more) return failed(more);
        if (!*more) return fields;
        auto key = read_text(r);
        if (!key) return std::unexpected(key.error());
        if (auto m = r.map_value(); !m) return failed(m);
        auto value = read_text(r);
        if (!value) return std::unexpected(value.error());
        fields.insert_or_assign(std::move(*key), std::move(*value));
    }
}

Decoded<void> read_field(MsgpackReader& r, std::size_t index, TelemetryEvent& event) {
    auto assign = [](auto& target, auto&& result) -> Decoded<void> {
        if (!result) return std::unexpected(result.error());
        target = std::move(*result);
        return {};
    };
    switch (index) {
        case 0: {
            auto text = read_text(r);
            if (!text) return std::unexpected(text.error());
            auto time = parse_event_time(*text);
            if (!time) return std::unexpected("`ts` is not an RFC 3339 time");
            event.ts = *time;
            return {};
        }
        case 1: return assign(event.level, read_level(r));
        case 2: return assign(event.target, read_text(r));
        case 3: return assign(event.message, read_text(r));
        case 4: return assign(event.file, read_optional_text(r));
        case 5: {
            auto nil = take_nil(r);
            if (!nil) return std::unexpected(nil.error());
            if (*nil) {
                event.line.reset();
                return {};
            }
            auto line = r.read_u64("a line number");
            if (!line) return failed(line);
            if (*line > std::numeric_limits<std::uint32_t>::max()) return std::unexpected("`line` out of range");
            event.line = static_cast<std::uint32_t>(*line);
            return {};
        }
        case 6: return assign(event.fields, read_fields(r));
        case 7: return assign(event.backtrace, read_optional_text(r));
    }
    if (auto skipped = r.skip_value(); !skipped) return failed(skipped);
    return {};
}

Decoded<TelemetryEvent> read_event(MsgpackReader& r) {
    TelemetryEvent event;
    std::array<bool, field_names.size()> seen{};
    auto kind = r.peek_kind();
    if (!kind) return failed(kind);
    if (*kind == ValueKind::sequence) {
        if (auto hint = r.begin_seq(); !hint) return failed(hint);
        for (std::size_t index = 0;; ++index) {
            auto more = r.seq_next();
            if (!more) return failed(more);
            if (!*more) break;
            if (auto read = read_field(r, index, event); !read) return std::unexpected(read.error());
            if (index < seen.size()) seen[index] = true;
        }
    } else if (*kind == ValueKind::map) {
        if (auto hint = r.begin_map(); !hint) return failed(hint);
        for (;;) {
            auto more = r.map_next();
            if (!more) return failed(more);
            if (!*more) break;
            auto key_kind = r.peek_kind();
            if (!key_kind) return failed(key_kind);
            std::size_t index = field_names.size();
            if (*key_kind == ValueKind::string) {
                auto key = read_text(r);
                if (!key) return std::unexpected(key.error());
                index = static_cast<std::size_t>(std::ranges::find(field_names, *key) - field_names.begin());
            } else if (auto skipped = r.skip_value(); !skipped) {
                return failed(skipped);
            }
            if (auto m = r.map_value(); !m) return failed(m);
            if (auto read = read_field(r, index, event); !read) return std::unexpected(read.error());
            if (index < seen.size()) seen[index] = true;
        }
    } else {
        return std::unexpected("an event is neither a map nor an array");
    }
    for (std::size_t i = 0; i < required_fields; ++i)
        if (!seen[i]) return std::unexpected("missing field `" + std::string(field_names[i]) + "`");
    return event;
}

void write_event(MsgpackWriter& w, const TelemetryEvent& event) {
    const std::size_t count = required_fields + event.file.has_value() + event.line.has_value() +
                              !event.fields.empty() + event.backtrace.has_value();
    w.begin_map(count);
    w.write_str("ts");
    w.write_str(format_event_time(event.ts));
    w.write_str("level");
    w.write_str(level_name(event.level));
    w.write_str("target");
    w.write_str(event.target);
    w.write_str("message");
    w.write_str(event.message);
    if (event.file) {
        w.write_str("file");
        w.write_str(*event.file);
    }
    if (event.line) {
        w.write_str("line");
        w.write_uint(*event.line, 32);
    }
    if (!event.fields.empty()) {
        w.write_str("fields");
        w.begin_map(event.fields.size());
        for (const auto& [name, value] : event.fields) {
            w.write_str(name);
            w.write_str(value);
        }
    }
    if (event.backtrace) {
        w.write_str("backtrace");
        w.write_str(*event.backtrace);
    }
}

std::error_code last_error() { return {errno, std::generic_category()}; }

// Writes the whole of `bytes` and flushes it to disk before the rename, so
// a crash cannot leave the spool renamed but empty.
std::expected<void, std::error_code> write_and_sync(const fs::path& path, std::string_view bytes) {
    // A leftover temporary file may carry wider permissions, or be a link
    // planted there: it goes first, and the file is made afresh for the
    // owner alone without following a link.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return std::unexpected(last_error());
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return std::unexpected(last_error());
    // The umask can only narrow the mode; make it exact.
    if (::fchmod(fd, 0600) != 0) {
        const auto error = last_error();
        ::close(fd);
        return std::unexpected(error);
    }
    std::expected<void, std::error_code> result;
    while (!bytes.empty()) {
        const auto written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            result = std::unexpected(last_error());
            break;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    if (result && ::fsync(fd) != 0) result = std::unexpected(last_error());
    if (::close(fd) != 0 && result) result = std::unexpected(last_error());
    return result;
}

// The caller holds the spool's lock.
std::expected<void, std::error_code> save_locked(const fs::path& spool, const std::vector<TelemetryEvent>& events) {
    std::error_code ec;
    if (events.empty()) {
        fs::remove(spool, ec);
        if (ec && ec != std::errc::no_such_file_or_directory) return std::unexpected(ec);
        return {};
    }
    if (spool.has_parent_path()) {
        fs::create_directories(spool.parent_path(), ec);
        if (ec) return std::unexpected(ec);
    }
    auto tmp = spool;
    tmp.replace_extension(".tmp");
    if (auto written = write_and_sync(tmp, encode_spool(events)); !written) {
        fs::remove(tmp, ec);
        return written;
    }
    fs::rename(tmp, spool, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(tmp, ignored);
        return std::unexpected(ec);
    }
    return {};
}

}  // namespace

void telemetry_set_spool_path(fs::path path) {
    auto& cell = spool_cell();
    std::lock_guard lock(cell.mutex);
    if (!cell.value) cell.value = std::move(path);
}

std::optional<fs::path> telemetry_spool_path() {
    auto& cell = spool_cell();
    std::lock_guard lock(cell.mutex);
    return cell.value;
}

std::string encode_spool(const std::vector<TelemetryEvent>& events) {
    MsgpackWriter w;
    w.begin_seq(events.size());
    for (const auto& event : events) write_event(w, event);
    const auto& bytes = w.bytes();
    return std::string(bytes.begin(), bytes.end());
}

std::expected<std::vector<TelemetryEvent>, std::string> decode_spool(std::string_view bytes) {
    MsgpackReader r(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    auto kind = r.peek_kind();
    if (!kind) return failed(kind);
    if (*kind != ValueKind::sequence) return std::unexpected("the spool is not an array of events");
    auto hint = r.begin_seq();
    if (!hint) return failed(hint);
    std::vector<TelemetryEvent> events;
    events.reserve(std::min(hint->value_or(0), max_reserved_bytes / sizeof(TelemetryEvent)));
    for (;;) {
        auto more = r.seq_next();
        if (!more) return failed(more);
        if (!*more) break;
        auto event = read_event(r);
        if (!event) return std::unexpected(event.error());
        events.push_back(std::move(*event));
    }
    if (r.remaining() != 0) return std::unexpected("bytes after the array of events");
    return events;
}

std::vector<TelemetryEvent> load_pending_events(const fs::path& spool) {
    std::ifstream in(spool, std::ios::binary);
    if (!in) return {};
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad()) return {};
    auto events = decode_spool(bytes.view());
    if (!events) return {};
    return std::move(*events);
}

std::vector<TelemetryEvent> load_pending_events() {
    const auto spool = telemetry_spool_path();
    if (!spool) return {};
    return load_pending_events(*spool);
}

std::expected<void, std::error_code> save_pending_events(const fs::path& spool,
                                                         const std::vector<TelemetryEvent>& events,
                                                         std::chrono::milliseconds wait) {
    std::unique_lock lock(spool_mutex(), std::defer_lock);
    if (!lock.try_lock_for(wait)) return std::unexpected(std::make_error_code(std::errc::timed_out));
    return save_locked(spool, events);
}

std::expected<void, std::error_code> update_pending_events(const fs::path& spool, const PendingChange& change,
                                                           std::chrono::milliseconds wait) {
    std::unique_lock lock(spool_mutex(), std::defer_lock);
    if (!lock.try_lock_for(wait)) return std::unexpected(std::make_error_code(std::errc::timed_out));
    auto events = load_pending_events(spool);
    if (!change(events)) return {};
    return save_locked(spool, events);
}

std::expected<void, std::error_code> save_pending_events(const std::vector<TelemetryEvent>& events) {
    const auto spool = telemetry_spool_path();
    if (!spool) return {};
    return save_pending_events(*spool, events);
}

void merge_pending(std::vector<TelemetryEvent>& pending, std::vector<TelemetryEvent> more) {
    pending.insert(pending.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    if (pending.size() > max_pending_events)
        pending.erase(pending.begin(), pending.end() - static_cast<std::ptrdiff_t>(max_pending_events));
}

}  // namespace telemetry
