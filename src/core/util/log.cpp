// src/core/util/log.cpp
#include "core/util/log.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

#include <fmt/format.h>
#include <spdlog/details/os.h>

#include "core/util/utf8.h"

namespace quelt_core::util::log {

namespace {

constexpr std::string_view level_names[] = {"TRACE", "DEBUG", "INFO", "WARN", "ERROR", "OFF"};

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::optional<Level> parse_level(std::string_view text) {
    const auto lower = ascii_lower(text);
    constexpr std::pair<std::string_view, Level> names[] = {
        {"trace", Level::trace}, {"debug", Level::debug}, {"info", Level::info},
        {"warn", Level::warn},   {"error", Level::error}, {"off", Level::off},
    };
    for (const auto& [name, level] : names) {
        if (lower == name) return level;
    }
    return std::nullopt;
}

// Module paths: identifier characters joined by "::".
bool valid_target(std::string_view target) {
    if (target.empty()) return false;
    for (std::size_t i = 0; i < target.size(); ++i) {
        const char c = target[i];
        const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (word) continue;
        if (c == ':' && i + 1 < target.size() && target[i + 1] == ':' && i > 0) {
            ++i;
            if (i + 1 == target.size() || target[i + 1] == ':') return false;
            continue;
        }
        return false;
    }
    return true;
}

std::string_view trim_blanks(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n\v\f";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

// A JSON string body: escapes quotes, backslashes and control characters and
// replaces broken UTF-8 so a line always parses.
void append_json_string(std::string& out, std::string_view s) {
    out += '"';
    for (std::size_t i = 0; i < s.size();) {
        const char c = s[i];
        switch (c) {
            case '"': out += "\\\""; ++i; continue;
            case '\\': out += "\\\\"; ++i; continue;
            case '\n': out += "\\n"; ++i; continue;
            case '\r': out += "\\r"; ++i; continue;
            case '\t': out += "\\t"; ++i; continue;
            default: break;
        }
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F) {
            out += fmt::format("\\u{:04x}", b);
            ++i;
            continue;
        }
        const auto len = utf8_sequence_length(s, i);
        if (len == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        out.append(s.substr(i, len));
        i += len;
    }
    out += '"';
}

void append_json_value(std::string& out, const Value& value) {
    std::visit(
        [&out](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::string_view>) {
                append_json_string(out, v);
            } else if constexpr (std::is_same_v<T, bool>) {
                out += v ? "true" : "false";
            } else if constexpr (std::is_same_v<T, double>) {
                // JSON has no NaN or infinity; they travel as text.
                if (std::isfinite(v)) out += fmt::format("{}", v);
                else append_json_string(out, fmt::format("{}", v));
            } else {
                out += fmt::format("{}", v);
            }
        },
        value.get());
}

// Line breaks inside a value would split one event over two lines of the
// readable file and let a venue's text forge a line.
void append_text(std::string& out, std::string_view s) {
    for (const char c : s) {
        if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else out += c;
    }
}

constexpr std::string_view level_colours[] = {"\x1b[35m", "\x1b[34m", "\x1b[32m", "\x1b[33m", "\x1b[31m", ""};

}  // namespace

std::string_view level_name(Level level) {
    return level_names[static_cast<std::size_t>(level)];
}

std::string Value::to_string() const {
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::string_view>) return std::string(v);
            else if constexpr (std::is_same_v<T, bool>) return v ? "true" : "false";
            else return fmt::format("{}", v);
        },
        v_);
}

// ---- directives and the filter ----

std::expected<Directive, std::string> parse_directive(std::string_view text) {
    const auto piece = trim_blanks(text);
    if (piece.empty()) return std::unexpected(std::string("empty directive"));
    const auto eq = piece.find('=');
    if (eq == std::string_view::npos) {
        if (auto level = parse_level(piece)) return Directive{"", *level};
        if (valid_target(piece)) return Directive{std::string(piece), Level::trace};
        return std::unexpected(fmt::format("invalid filter directive '{}'", piece));
    }
    const auto target = trim_blanks(piece.substr(0, eq));
    const auto level_text = trim_blanks(piece.substr(eq + 1));
    if (!valid_target(target)) {
        return std::unexpected(fmt::format("invalid target in filter directive '{}'", piece));
    }
    const auto level = parse_level(level_text);
    if (!level) return std::unexpected(fmt::format("invalid level in filter directive '{}'", piece));
    return Directive{std::string(target), *level};
}

std::expected<Filter, std::string> Filter::parse(std::string_view list) {
    Filter filter;
    while (!list.empty()) {
        const auto comma = list.find(',');
        const auto piece = list.substr(0, comma);
        list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
        if (trim_blanks(piece).empty()) continue;
        auto directive = parse_directive(piece);
        if (!directive) return std::unexpected(std::move(directive.error()));
        filter.add(std::move(*directive));
    }
    return filter;
}

void Filter::add(Directive directive) {
    const auto same = std::ranges::find(directives_, directive.target, &Directive::target);
    if (same != directives_.end()) *same = std::move(directive);
    else directives_.push_back(std::move(directive));
}

Level Filter::threshold(std::string_view target) const {
    const Directive* best = nullptr;
    for (const auto& d : directives_) {
        if (!target.starts_with(d.target)) continue;
        if (!best || d.target.size() > best->target.size()) best = &d;
    }
    return best ? best->level : Level::off;
}

bool Filter::allows(std::string_view target, Level level) const {
    const auto min = threshold(target);
    return level != Level::off && min != Level::off && level >= min;
}

// ---- loggers and the installed pipeline ----

class Registry {
public:
    static Registry& instance() {
        // Never destroyed: loggers stay usable from static destructors and
        // threads that outlive main.
        static auto* registry = new Registry;
        return *registry;
    }

    Logger& get(std::string_view target) {
        std::lock_guard lock(mutex_);
        auto it = loggers_.find(target);
        if (it == loggers_.end()) {
            auto made = std::make_unique<Logger>(std::string(target));
            relevel(*made);
            it = loggers_.emplace(std::string(target), std::move(made)).first;
        }
        return *it->second;
    }

    std::shared_ptr<const Pipeline> exchange(std::shared_ptr<const Pipeline> next) {
        std::lock_guard lock(mutex_);
        auto previous = pipeline_.exchange(std::move(next));
        for (auto& [_, logger] : loggers_) relevel(*logger);
        return previous;
    }

    std::shared_ptr<const Pipeline> pipeline() const { return pipeline_.load(); }

private:
    void relevel(Logger& logger) {
        const auto current = pipeline_.load();
        const auto level = current ? current->filter.threshold(logger.target_) : Level::off;
        logger.threshold_.store(static_cast<std::uint8_t>(level), std::memory_order_relaxed);
    }

    std::mutex mutex_;
    std::map<std::string, std::unique_ptr<Logger>, std::less<>> loggers_;
    std::atomic<std::shared_ptr<const Pipeline>> pipeline_;
};

void Logger::emit(Level level, std::string_view message, std::span<const Field> fields,
                  std::source_location location) const {
    const auto pipeline = Registry::instance().pipeline();
    if (!pipeline || pipeline->sinks.empty()) return;
    const Event event{
        .level = level,
        .target = target_,
        .message = message,
        .fields = fields,
        .time = std::chrono::system_clock::now(),
        .location = location,
        .thread_id = spdlog::details::os::thread_id(),
    };
    for (const auto& sink : pipeline->sinks) sink->write(event);
}

Logger& logger(std::string_view target) {
    return Registry::instance().get(target);
}

void install(Pipeline pipeline) {
    Registry::instance().exchange(std::make_shared<const Pipeline>(std::move(pipeline)));
}

std::shared_ptr<const Pipeline> exchange_pipeline(std::shared_ptr<const Pipeline> pipeline) {
    return Registry::instance().exchange(std::move(pipeline));
}

void flush() {
    if (const auto pipeline = Registry::instance().pipeline()) {
        for (const auto& sink : pipeline->sinks) sink->flush();
    }
}

// ---- rendered forms ----

std::string format_timestamp(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    const auto micros = floor<microseconds>(time);
    const auto day = floor<days>(micros);
    const year_month_day ymd{day};
    const hh_mm_ss hms{micros - day};
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:06}Z", static_cast<int>(ymd.year()),
                       static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), hms.hours().count(),
                       hms.minutes().count(), hms.seconds().count(), hms.subseconds().count());
}

std::string format_json_line(const Event& event) {
    std::string out;
    out.reserve(160 + event.message.size());
    out += R"({"timestamp":")";
    out += format_timestamp(event.time);
    out += R"(","level":")";
    out += level_name(event.level);
    out += R"(","fields":{"message":)";
    append_json_string(out, event.message);
    for (const auto& field : event.fields) {
        out += ',';
        append_json_string(out, field.key);
        out += ':';
        append_json_value(out, field.value);
    }
    out += '}';
    if (const char* file = event.location.file_name(); file && *file) {
        out += R"(,"filename":)";
        append_json_string(out, file);
        if (event.location.line() != 0) out += fmt::format(R"(,"line_number":{})", event.location.line());
    }
    out += fmt::format(R"(,"threadId":{}}})", event.thread_id);
    return out;
}

std::string format_text_line(const Event& event, bool color) {
    std::string out;
    out.reserve(64 + event.message.size());
    out += format_timestamp(event.time);
    out += ' ';
    const auto index = static_cast<std::size_t>(event.level);
    if (color) out += level_colours[index];
    out += fmt::format("{:>5}", level_name(event.level));
    if (color) out += "\x1b[0m";
    out += ' ';
    append_text(out, event.message);
    for (const auto& field : event.fields) {
        out += ' ';
        append_text(out, field.key);
        out += '=';
        append_text(out, field.value.to_string());
    }
    return out;
}

// ---- capture ----

const std::string* CapturedEvent::field(std::string_view key) const {
    const auto it = std::ranges::find(fields, key, &std::pair<std::string, std::string>::first);
    return it == fields.end() ? nullptr : &it->second;
}

void CaptureSink::write(const Event& event) {
    CapturedEvent kept{event.level, std::string(event.target), std::string(event.message), {}};
    kept.fields.reserve(event.fields.size());
    for (const auto& field : event.fields) kept.fields.emplace_back(std::string(field.key), field.value.to_string());
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(kept));
}

std::vector<CapturedEvent> CaptureSink::events() const {
    std::lock_guard lock(mutex_);
    return events_;
}

ScopedCapture::ScopedCapture(std::string_view directives) : sink_(std::make_shared<CaptureSink>()) {
    auto filter = Filter::parse(directives);
    auto pipeline = std::make_shared<Pipeline>();
    if (filter) pipeline->filter = std::move(*filter);
    else pipeline->filter.add(Directive{"", Level::trace});
    pipeline->sinks.push_back(sink_);
    previous_ = exchange_pipeline(std::move(pipeline));
}

ScopedCapture::~ScopedCapture() {
    exchange_pipeline(std::move(previous_));
}

}  // namespace quelt_core::util::log
