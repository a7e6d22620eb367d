// src/terminal/log.cpp
#include "terminal/log.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <system_error>

#include <fmt/format.h>
#include <spdlog/common.h>
#include <spdlog/details/file_helper.h>

#include "platform/data_dir.h"

namespace quelt_terminal::log {

namespace ulog = quelt_core::util::log;

namespace {

constexpr std::chrono::seconds flush_timeout{2};

bool valid_utf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        std::size_t len = 0;
        std::uint32_t cp = 0;
        if (b < 0x80) { ++i; continue; }
        if ((b & 0xE0) == 0xC0) { len = 2; cp = b & 0x1F; }
        else if ((b & 0xF0) == 0xE0) { len = 3; cp = b & 0x0F; }
        else if ((b & 0xF8) == 0xF0) { len = 4; cp = b & 0x07; }
        else return false;
        if (i + len > s.size()) return false;
        for (std::size_t k = 1; k < len; ++k) {
            const auto c = static_cast<unsigned char>(s[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (c & 0x3F);
        }
        const bool overlong = (len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
        if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += len;
    }
    return true;
}

std::optional<std::string> env_value(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
}

// The console's own filter; a piece that does not parse is skipped with a
// note, since the console is only a convenience.
ulog::Filter console_filter() {
    ulog::Filter filter;
    std::string_view list = console_directives;
    while (!list.empty()) {
        const auto comma = list.find(',');
        const auto piece = list.substr(0, comma);
        list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
        if (piece.empty()) continue;
        if (auto d = ulog::parse_directive(piece)) filter.add(std::move(*d));
        else std::fprintf(stderr, "ignoring console log directive: %s\n", d.error().c_str());
    }
    return filter;
}

class FileSink final : public ulog::Sink {
public:
    FileSink(std::unique_ptr<LineOutput> output, std::size_t capacity, bool json)
        : writer_(std::move(output), capacity), json_(json) {}

    void write(const ulog::Event& event) override {
        auto line = json_ ? ulog::format_json_line(event) : ulog::format_text_line(event, false);
        line += '\n';
        writer_.push(std::move(line));
    }
    void flush() override { writer_.flush(flush_timeout); }

private:
    LineWriter writer_;
    bool json_;
};

// Written on the calling thread: the console sees few lines (warnings of the
// program's own code) and a crash should not leave them in a queue.
class ConsoleSink final : public ulog::Sink {
public:
    ConsoleSink(bool colour, std::function<void(std::string_view)> out)
        : filter_(console_filter()), colour_(colour), out_(std::move(out)) {}

    void write(const ulog::Event& event) override {
        if (!filter_.allows(event.target, event.level)) return;
        auto line = ulog::format_text_line(event, colour_);
        line += '\n';
        std::lock_guard lock(mutex_);
        if (out_) {
            out_(line);
        } else {
            std::fwrite(line.data(), 1, line.size(), stderr);
        }
    }
    void flush() override {
        std::lock_guard lock(mutex_);
        if (!out_) std::fflush(stderr);
    }

private:
    ulog::Filter filter_;
    bool colour_;
    std::function<void(std::string_view)> out_;
    std::mutex mutex_;
};

// Telemetry installs its capture after logging is up, so the pipeline holds
// this slot from the start.
class CaptureSlot final : public ulog::Sink {
public:
    static CaptureSlot& instance() {
        static auto* slot = new CaptureSlot;
        return *slot;
    }
    void set(std::shared_ptr<ulog::Sink> sink) { sink_.store(std::move(sink)); }
    void write(const ulog::Event& event) override {
        if (auto sink = sink_.load()) sink->write(event);
    }
    void flush() override {
        if (auto sink = sink_.load()) sink->flush();
    }

private:
    std::atomic<std::shared_ptr<ulog::Sink>> sink_;
};

// The slot lives for the process; the pipeline holds it without owning it.
std::shared_ptr<ulog::Sink> capture_slot() {
    return std::shared_ptr<ulog::Sink>(&CaptureSlot::instance(), [](ulog::Sink*) {});
}

std::optional<std::chrono::sys_days> date_in_name(std::string_view name, std::string_view prefix,
                                                  std::string_view suffix) {
    // "<prefix>.yyyy-mm-dd.<suffix>"
    if (name.size() != prefix.size() + 12 + suffix.size()) return std::nullopt;
    if (!name.starts_with(prefix) || !name.ends_with(suffix)) return std::nullopt;
    const auto mid = name.substr(prefix.size(), 12);
    if (mid[0] != '.' || mid[5] != '-' || mid[8] != '-' || mid[11] != '.') return std::nullopt;
    int parts[3] = {0, 0, 0};
    const std::pair<std::size_t, std::size_t> spans[3] = {{1, 4}, {6, 2}, {9, 2}};
    for (int k = 0; k < 3; ++k) {
        for (std::size_t i = 0; i < spans[k].second; ++i) {
            const char c = mid[spans[k].first + i];
            if (c < '0' || c > '9') return std::nullopt;
            parts[k] = parts[k] * 10 + (c - '0');
        }
    }
    const std::chrono::year_month_day ymd{std::chrono::year{parts[0]}, std::chrono::month{static_cast<unsigned>(parts[1])},
                                          std::chrono::day{static_cast<unsigned>(parts[2])}};
    if (!ymd.ok()) return std::nullopt;
    return std::chrono::sys_days{ymd};
}

std::once_flag exit_flush_once;

}  // namespace

// ---- the global filter ----

std::expected<ulog::Filter, LogInitError> build_global_filter(const std::optional<std::string>& env_value) {
    ulog::Filter from_env;
    if (env_value && !env_value->empty() && valid_utf8(*env_value)) {
        auto parsed = ulog::Filter::parse(*env_value);
        if (!parsed) return std::unexpected(LogInitError{std::move(parsed.error())});
        from_env = std::move(*parsed);
    }
    ulog::Filter filter;
    if (from_env.directives().empty()) filter.add(*ulog::parse_directive(default_directive));
    else filter = std::move(from_env);
    for (const auto fixed : fixed_directives) filter.add(*ulog::parse_directive(fixed));
    return filter;
}

bool console_colour(const std::optional<std::string>& no_color) {
    return !no_color || no_color->empty();
}

// ---- files ----

std::string rolling_file_name(std::string_view prefix, std::string_view suffix,
                              std::chrono::system_clock::time_point time) {
    const std::chrono::year_month_day ymd{std::chrono::floor<std::chrono::days>(time)};
    return fmt::format("{}.{:04}-{:02}-{:02}.{}", prefix, static_cast<int>(ymd.year()),
                       static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), suffix);
}

std::expected<std::vector<OldFileFailure>, LogInitError> remove_old_log_files(
    const std::filesystem::path& folder, std::chrono::system_clock::time_point now) {
    namespace fs = std::filesystem;
    std::vector<OldFileFailure> failures;
    std::error_code ec;
    if (!fs::exists(folder, ec)) return failures;

    const auto cutoff = now - old_file_age;
    fs::directory_iterator it(folder, ec);
    if (ec) return std::unexpected(LogInitError{fmt::format("cannot list {}: {}", folder.string(), ec.message())});
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const auto& entry = *it;
        const auto status = entry.symlink_status(ec);
        if (ec) return std::unexpected(LogInitError{fmt::format("cannot read {}: {}", entry.path().string(), ec.message())});
        if (!fs::is_regular_file(status)) continue;
        const auto modified = entry.last_write_time(ec);
        if (ec) return std::unexpected(LogInitError{fmt::format("cannot read {}: {}", entry.path().string(), ec.message())});
        if (std::chrono::file_clock::to_sys(modified) >= cutoff) continue;
        if (!fs::remove(entry.path(), ec) && ec) failures.push_back({entry.path(), ec.message()});
        ec.clear();
    }
    if (ec) return std::unexpected(LogInitError{fmt::format("cannot list {}: {}", folder.string(), ec.message())});
    return failures;
}

struct RollingFile::Impl {
    std::filesystem::path folder;
    std::string prefix;
    std::string suffix;
    Clock now;
    std::chrono::sys_days day{};
    spdlog::details::file_helper file;
    bool open = false;
};

RollingFile::RollingFile(std::filesystem::path folder, std::string prefix, std::string suffix, Clock now)
    : impl_(std::make_unique<Impl>()) {
    impl_->folder = std::move(folder);
    impl_->prefix = std::move(prefix);
    impl_->suffix = std::move(suffix);
    impl_->now = std::move(now);
}

RollingFile::~RollingFile() = default;

std::expected<std::unique_ptr<RollingFile>, LogInitError> RollingFile::open(std::filesystem::path folder,
                                                                            std::string prefix, std::string suffix,
                                                                            Clock now) {
    std::unique_ptr<RollingFile> file(new RollingFile(std::move(folder), std::move(prefix), std::move(suffix),
                                                      std::move(now)));
    if (auto opened = file->open_for(file->impl_->now()); !opened) return std::unexpected(opened.error());
    return file;
}

std::expected<void, LogInitError> RollingFile::open_for(std::chrono::system_clock::time_point time) {
    impl_->day = std::chrono::floor<std::chrono::days>(time);
    impl_->open = false;
    prune();
    const auto path = impl_->folder / rolling_file_name(impl_->prefix, impl_->suffix, time);
    try {
        impl_->file.open(path.string());
    } catch (const std::exception& e) {
        return std::unexpected(LogInitError{e.what()});
    }
    impl_->open = true;
    return {};
}

// Only files named exactly like this sink's own count: the readable files'
// prefix begins with the JSON files' prefix, and matching by prefix alone
// would let one sink delete the other's history.
void RollingFile::prune() {
    namespace fs = std::filesystem;
    std::vector<std::pair<std::chrono::sys_days, fs::path>> own;
    std::error_code ec;
    for (fs::directory_iterator it(impl_->folder, ec), end; !ec && it != end; it.increment(ec)) {
        const auto name = it->path().filename().string();
        const auto date = date_in_name(name, impl_->prefix, impl_->suffix);
        if (!date) continue;
        std::error_code status_ec;
        if (!fs::is_regular_file(it->symlink_status(status_ec))) continue;
        own.emplace_back(*date, it->path());
    }
    if (own.size() < max_files) return;
    std::ranges::sort(own);
    const auto excess = own.size() - (max_files - 1);
    for (std::size_t i = 0; i < excess; ++i) fs::remove(own[i].second, ec);
}

void RollingFile::write(std::string_view line) {
    const auto time = impl_->now();
    if (!impl_->open || std::chrono::floor<std::chrono::days>(time) != impl_->day) {
        // A failure to open the next day's file loses lines, never the caller.
        if (!open_for(time)) return;
    }
    try {
        spdlog::memory_buf_t buffer;
        buffer.append(line.data(), line.data() + line.size());
        impl_->file.write(buffer);
    } catch (const std::exception&) {
    }
}

void RollingFile::flush() {
    if (!impl_->open) return;
    try {
        impl_->file.flush();
    } catch (const std::exception&) {
    }
}

std::filesystem::path RollingFile::current_path() const {
    return impl_->open ? std::filesystem::path(impl_->file.filename()) : std::filesystem::path{};
}

// ---- the writer ----

LineWriter::LineWriter(std::unique_ptr<LineOutput> output, std::size_t capacity)
    : output_(std::move(output)), capacity_(capacity), thread_([this] { run(); }) {}

LineWriter::~LineWriter() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

bool LineWriter::push(std::string line) {
    {
        std::lock_guard lock(mutex_);
        if (queue_.size() >= capacity_) {
            ++dropped_;
            return false;
        }
        queue_.push_back(std::move(line));
        ++accepted_;
    }
    wake_.notify_one();
    return true;
}

bool LineWriter::flush(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    const auto target = accepted_;
    return written_cv_.wait_for(lock, timeout, [&] { return written_ >= target; });
}

std::size_t LineWriter::dropped() const {
    std::lock_guard lock(mutex_);
    return dropped_;
}

void LineWriter::run() {
    std::deque<std::string> batch;
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stop_ || !queue_.empty(); });
        if (queue_.empty() && stop_) return;
        batch.swap(queue_);
        lock.unlock();
        for (const auto& line : batch) output_->write(line);
        // Flushed whenever the queue runs dry, so a crash loses at most the
        // lines of the batch in hand.
        output_->flush();
        const auto done = batch.size();
        batch.clear();
        lock.lock();
        written_ += done;
        written_cv_.notify_all();
    }
}

// ---- set-up ----

LogOptions options_from_environment() {
    LogOptions options;
    options.data_folder = quelt_platform::app_data_dir();
    options.filter_env = env_value(filter_env_var.data());
    options.no_color = env_value("NO_COLOR");
    return options;
}

std::expected<void, LogInitError> init_logging() {
    return init_logging(options_from_environment());
}

std::expected<void, LogInitError> init_logging(LogOptions options) {
    const auto folder = options.data_folder / "logs";

    auto failures = remove_old_log_files(folder, options.now());
    if (!failures) return std::unexpected(failures.error());

    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return std::unexpected(LogInitError{fmt::format("cannot create {}: {}", folder.string(), ec.message())});

    auto filter = build_global_filter(options.filter_env);
    if (!filter) return std::unexpected(filter.error());

    auto json = RollingFile::open(folder, std::string(json_file_prefix), std::string(file_suffix), options.now);
    if (!json) return std::unexpected(json.error());
    auto readable = RollingFile::open(folder, std::string(readable_file_prefix), std::string(file_suffix), options.now);
    if (!readable) return std::unexpected(readable.error());

    ulog::Pipeline pipeline;
    pipeline.filter = std::move(*filter);
    pipeline.sinks.push_back(std::make_shared<FileSink>(std::move(*json), options.queue_capacity, true));
    pipeline.sinks.push_back(std::make_shared<FileSink>(std::move(*readable), options.queue_capacity, false));
    pipeline.sinks.push_back(
        std::make_shared<ConsoleSink>(console_colour(options.no_color), std::move(options.console)));
    pipeline.sinks.push_back(capture_slot());
    ulog::install(std::move(pipeline));

    std::call_once(exit_flush_once, [] { std::atexit([] { flush_logs(); }); });

    // Reported once there is somewhere to report to, rather than lost.
    const auto& lg = ulog::logger("quelt_terminal::log");
    for (const auto& failure : *failures) {
        const auto path = failure.path.string();
        lg.warn("Failed to remove old log file", {{"path", path}, {"error", failure.error}});
    }
    return {};
}

void flush_logs() {
    ulog::flush();
}

void set_capture_sink(std::shared_ptr<ulog::Sink> sink) {
    CaptureSlot::instance().set(std::move(sink));
}

}  // namespace quelt_terminal::log
