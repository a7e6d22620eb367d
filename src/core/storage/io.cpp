// src/core/storage/io.cpp
#include "core/storage/io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <limits>
#include <mutex>

#include <fmt/format.h>

#include "core/util/log.h"
#include "platform/data_dir.h"

namespace quelt_core::storage {

namespace fs = std::filesystem;

namespace {

util::log::Logger& io_log() {
    static auto& lg = util::log::logger("quelt_core::storage::io");
    return lg;
}

std::error_code last_error() { return {errno, std::generic_category()}; }

StorageError io_error(std::error_code code) { return StorageError{StorageError::Io{code}}; }

// A path as log fields show it: quoted, with quotes, backslashes and
// control characters escaped.
std::string quoted_path(const fs::path& path) {
    const auto text = quelt_platform::path_to_text(path);
    std::string out = "\"";
    for (const char ch : text) {
        switch (ch) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (static_cast<unsigned char>(ch) < 0x20)
                    out += fmt::format("\\u{{{:x}}}", static_cast<unsigned>(ch));
                else
                    out += ch;
        }
    }
    return out + "\"";
}

// Closes the descriptor on every path out of a function.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    // Closes now, so a failing close (a deferred write error) is seen.
    std::error_code close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0 ? std::error_code{} : last_error();
    }

private:
    int fd_;
};

std::error_code write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const auto n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return last_error();
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

std::error_code open_private_temporary(const fs::path& tmp, int& out) {
    // A leftover temporary file may carry wider permissions (or be a link
    // planted there): it is removed and the file made afresh with 0600, so
    // no byte is ever written into a file others can read.
    if (::unlink(tmp.c_str()) != 0 && errno != ENOENT) return last_error();
    out = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) return last_error();
    // The umask can only narrow the mode; make it exact.
    if (::fchmod(out, 0600) != 0) return last_error();
    return {};
}

std::error_code write_temporary(const fs::path& tmp, std::string_view bytes, WriteOptions options) {
    int raw = -1;
    std::error_code opened;
    if (options.owner_only)
        opened = open_private_temporary(tmp, raw);
    else
        raw = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    Fd fd(raw);
    if (opened) return opened;
    if (fd.get() < 0) return last_error();
    if (auto ec = write_all(fd.get(), bytes)) return ec;
    // Flushed before the rename, so a crash cannot leave the target renamed
    // to a file whose blocks never reached the disk.
    if (::fsync(fd.get()) != 0) return last_error();
    return fd.close();
}

// Writes of one target share its temporary file name, so they are kept
// apart. A fixed set of locks chosen by the path's hash: two different
// files rarely share one, and when they do they only wait briefly.
std::mutex& target_lock(const fs::path& target) {
    static std::array<std::mutex, 64> locks;
    const auto key = target.lexically_normal().native();
    return locks[std::hash<std::string>{}(key) % locks.size()];
}

std::int64_t unix_seconds_now() {
    const auto secs =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    return secs < 0 ? 0 : secs;
}

}  // namespace

std::optional<StorageFormat> storage_format_from_path(const fs::path& path) {
    const std::string name = path.filename().native();
    if (name.empty() || name == "..") return std::nullopt;
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return std::nullopt;
    const std::string_view extension = std::string_view(name).substr(dot + 1);
    if (!codec::is_valid_utf8(extension)) return std::nullopt;
    std::string lower(extension);
    for (auto& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (lower == "ron") return StorageFormat::Ron;
    if (lower == "msgpack") return StorageFormat::MsgPack;
    return StorageFormat::Yaml;
}

fs::path resolve_data_path(const fs::path& stored) { return quelt_platform::resolve_data_path(stored); }

bool StorageError::is_not_found() const {
    const auto* io = std::get_if<Io>(&kind);
    return io && io->code == std::errc::no_such_file_or_directory;
}

bool StorageError::is_read_failure() const { return std::holds_alternative<Io>(kind); }

std::string StorageError::to_string() const {
    return std::visit(
        [](const auto& k) -> std::string {
            using K = std::decay_t<decltype(k)>;
            if constexpr (std::same_as<K, Io>)
                return k.code.message();
            else if constexpr (std::same_as<K, InvalidUtf8>)
                return "stream did not contain valid UTF-8";
            else if constexpr (std::same_as<K, TooLarge>)
                return fmt::format("file too large: {} bytes, a stored file may hold at most {}", k.size, k.limit);
            else
                return k.error.to_string();
        },
        kind);
}

std::string StorageError::debug_string() const {
    return std::visit(
        [](const auto& k) -> std::string {
            using K = std::decay_t<decltype(k)>;
            if constexpr (std::same_as<K, Io>)
                return fmt::format("Io {{ code: {}, message: \"{}\" }}", k.code.value(), k.code.message());
            else if constexpr (std::same_as<K, InvalidUtf8>)
                return "InvalidUtf8";
            else if constexpr (std::same_as<K, TooLarge>)
                return fmt::format("TooLarge {{ size: {}, limit: {} }}", k.size, k.limit);
            else if constexpr (std::same_as<K, Decode>)
                return fmt::format("Decode({})", k.error.debug_string());
            else
                return fmt::format("Encode({})", k.error.debug_string());
        },
        kind);
}

StorageResult<void> write_file_atomically(const fs::path& target, std::string_view bytes, WriteOptions options) {
    fs::path tmp = target;
    tmp += ".tmp";
    const std::lock_guard lock(target_lock(target));
    auto ec = write_temporary(tmp, bytes, options);
    if (!ec) {
        std::error_code rename_ec;
        fs::rename(tmp, target, rename_ec);
        ec = rename_ec;
    }
    if (ec) {
        std::error_code ignored;
        fs::remove(tmp, ignored);
        return std::unexpected(io_error(ec));
    }
    return {};
}

namespace {

StorageError too_large(std::uint64_t size, std::uint64_t limit) {
    return StorageError{StorageError::TooLarge{size, limit}};
}

// Reads at most `limit` bytes; a file found larger (by its size, or by what
// it yields when it grows while being read) is refused.
StorageResult<std::string> read_bounded(const fs::path& path, std::uint64_t limit) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return std::unexpected(io_error(last_error()));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return std::unexpected(io_error(last_error()));
    if (S_ISDIR(st.st_mode)) return std::unexpected(io_error(std::make_error_code(std::errc::is_a_directory)));
    const auto size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    if (size > limit) return std::unexpected(too_large(size, limit));
    std::string out;
    if (size > 0) out.reserve(static_cast<std::size_t>(size));
    char buf[64 * 1024];
    for (;;) {
        const auto n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(io_error(last_error()));
        }
        if (n == 0) break;
        if (out.size() + static_cast<std::uint64_t>(n) > limit)
            return std::unexpected(too_large(out.size() + static_cast<std::uint64_t>(n), limit));
        out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
}

}  // namespace

StorageResult<std::string> read_file(const fs::path& path) {
    return read_bounded(path, std::numeric_limits<std::uint64_t>::max());
}

StorageResult<std::string> read_stored_file(const fs::path& path) { return read_bounded(path, max_stored_file_size); }

StorageResult<std::optional<fs::path>> backup_corrupt_file(const fs::path& stored) {
    const auto resolved = resolve_data_path(stored);
    std::error_code ec;
    const auto status = fs::symlink_status(resolved, ec);
    // Nothing there (it may have vanished since the read): nothing to keep.
    if (status.type() == fs::file_type::not_found) return std::nullopt;
    if (ec) return std::unexpected(io_error(ec));

    fs::path backup = resolved;
    backup += fmt::format(".corrupt-{}.bak", unix_seconds_now());
    fs::rename(resolved, backup, ec);
    if (ec) {
        io_log().warn("Failed to back up corrupt store",
                      {{"rename_error", ec.message()}, {"backup", quoted_path(backup)}});
        return std::unexpected(io_error(ec));
    }
    io_log().warn("Backed up corrupt store before resetting to default", {{"backup", quoted_path(backup)}});
    return backup;
}

namespace detail {

StorageResult<void> prepare_parent_folder(const fs::path& resolved) {
    const auto parent = resolved.parent_path();
    if (parent.empty()) return {};
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (ec) return std::unexpected(io_error(ec));
    return {};
}

LoadOutcome recover_from_load_failure(const fs::path& stored, std::string_view label, bool backup_on_error,
                                      const StorageError& error,
                                      const std::function<StorageResult<void>()>& save_default) {
    const auto write_default = [&] {
        if (auto saved = save_default(); !saved)
            io_log().warn(fmt::format("Failed to save default {}, using in-memory default", label),
                          {{"save_error", saved.error().to_string()}});
    };

    if (error.is_not_found()) {
        io_log().info(fmt::format("{} file not found, creating default storage", label));
        write_default();
        return LoadOutcome::missing;
    }

    io_log().error(fmt::format("{} load error, creating default storage", label), {{"error", error.to_string()}});
    // A file that could not even be read (no permission, locked, a folder in
    // its place) may be perfectly good: it is neither moved nor overwritten.
    if (error.is_read_failure()) return LoadOutcome::unreadable;
    if (!backup_on_error) return LoadOutcome::kept;
    // Only a file safely moved aside may be replaced; if the move failed,
    // writing the default would destroy the user's only copy.
    auto backup = backup_corrupt_file(stored);
    if (!backup) return LoadOutcome::kept;
    write_default();
    return LoadOutcome::set_aside;
}

}  // namespace detail

}  // namespace quelt_core::storage
