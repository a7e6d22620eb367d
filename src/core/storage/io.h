// src/core/storage/io.h
#pragma once

// Loading and saving the program's stored files: every settings, state,
// data and cache file is one record, encoded by its extension, written
// through a temporary file and read back with a fallback to the record's
// default. Log target: quelt_core::storage::io.
//
//     auto prefs = load_or_default<Prefs>("config/prefs.yaml", "Prefs");
//     if (auto saved = save_record("config/prefs.yaml", prefs); !saved)
//         lg.warn("Failed to save config", {{"error", saved.error().to_string()}});

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>

#include "core/codec/error.h"
#include "core/codec/msgpack.h"
#include "core/codec/record.h"
#include "core/codec/record_codec.h"
#include "core/codec/ron.h"
#include "core/codec/utf8.h"
#include "core/codec/yaml.h"

namespace quelt_core::storage {

// The encoding of a stored file, chosen by its extension alone.
enum class StorageFormat { Yaml, Ron, MsgPack };

// "ron" gives Ron, "msgpack" MsgPack, any other extension Yaml (ASCII case
// ignored, only the last extension counts). No format when the file name
// has no extension of its own (none, a leading dot only, "..") or when the
// extension is not UTF-8; callers treat that as Yaml.
[[nodiscard]] std::optional<StorageFormat> storage_format_from_path(const std::filesystem::path& path);

// An absolute path unchanged; a stored relative path ("data/x.yaml") joined
// to the data folder.
[[nodiscard]] std::filesystem::path resolve_data_path(const std::filesystem::path& stored);

// Why a stored file could not be read or written. The text is the
// underlying error's own; a file-system error keeps its code so a missing
// file can be told from one that cannot be read.
struct StorageError {
    struct Io {
        std::error_code code;
    };
    // A text file (YAML, RON) whose bytes are not UTF-8.
    struct InvalidUtf8 {};
    struct Decode {
        codec::DecodeError error;
    };
    struct Encode {
        codec::EncodeError error;
    };
    // A stored file far larger than any the program writes: refused before
    // its bytes are read, and set aside like an undecodable one.
    struct TooLarge {
        std::uint64_t size = 0;
        std::uint64_t limit = 0;
    };

    std::variant<Io, InvalidUtf8, Decode, Encode, TooLarge> kind;

    // The file, or a folder on its path, does not exist.
    bool is_not_found() const;
    // The file could not be opened or read at all: its bytes are unknown,
    // so nothing may be concluded about its content.
    bool is_read_failure() const;

    std::string to_string() const;
    std::string debug_string() const;
};

template <class T>
using StorageResult = std::expected<T, StorageError>;

// How a stored file is written.
struct WriteOptions {
    // The file (and its temporary file, from the moment it is created) can
    // be read and written by its owner only (mode 0600): files that hold
    // credentials, even sealed ones.
    bool owner_only = false;
};

// Writes `bytes` to "<target>.tmp" beside the target, flushes it to disk and
// renames it over the target, so the target holds either its old content or
// the whole new one. On failure the temporary file is removed and the
// target is left as it was. Writes of the same target within the process
// run one at a time, so two saves never share the one temporary file.
[[nodiscard]] StorageResult<void> write_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                                                        WriteOptions options = {});

// The whole file's bytes.
[[nodiscard]] StorageResult<std::string> read_file(const std::filesystem::path& path);

// No stored file comes near this; one above it is damage, and reading it
// whole would only exhaust memory.
inline constexpr std::uint64_t max_stored_file_size = 64ULL * 1024 * 1024;

// A stored file's bytes: read_file, with files above max_stored_file_size
// refused (TooLarge) before anything is read.
[[nodiscard]] StorageResult<std::string> read_stored_file(const std::filesystem::path& path);

// Moves an unreadable stored file aside to "<path>.corrupt-<unix seconds>.bak"
// (replacing a backup of the same second) and logs the outcome. Answers
// with the backup path, with nothing when there was no file to move, or
// with the error when the file could not be moved; the caller must not
// replace a file whose backup failed.
[[nodiscard]] StorageResult<std::optional<std::filesystem::path>> backup_corrupt_file(
    const std::filesystem::path& stored);

// What a load found, and so whether the file may be written now.
enum class LoadOutcome {
    read,        // decoded
    missing,     // no file: the default was written (or that was tried)
    set_aside,   // undecodable or too large: moved aside, the default written
    unreadable,  // could not be read at all (permissions, a folder): left alone
    kept,        // undecodable and left in place (a cache, or the move failed)
};

// Whether replacing the file now loses nothing the user has: after a read,
// when there was no file, or once the old content was moved aside.
[[nodiscard]] constexpr bool may_replace(LoadOutcome outcome) {
    return outcome == LoadOutcome::read || outcome == LoadOutcome::missing || outcome == LoadOutcome::set_aside;
}

template <class T>
struct Loaded {
    T value;
    LoadOutcome outcome = LoadOutcome::read;
    [[nodiscard]] bool may_replace() const { return storage::may_replace(outcome); }
};

struct LoadOptions {
    // Without it an undecodable file stays until the next save (caches).
    bool backup_on_error = true;
    // How the default is written.
    WriteOptions write{};
    // Applied to the error before it is logged: files holding credentials
    // strip the stored values a reader's error quotes.
    StorageError (*redact)(StorageError) = nullptr;
};

namespace detail {

// The load fallback without the record type: logs, backs up and saves the
// default as the failure calls for, and answers what it did.
LoadOutcome recover_from_load_failure(const std::filesystem::path& stored, std::string_view label,
                                      bool backup_on_error, const StorageError& error,
                                      const std::function<StorageResult<void>()>& save_default);

[[nodiscard]] StorageResult<void> prepare_parent_folder(const std::filesystem::path& resolved);

inline StorageFormat format_or_yaml(const std::filesystem::path& path) {
    return storage_format_from_path(path).value_or(StorageFormat::Yaml);
}

// The one format a record declares (record_codec.h), or nothing when its
// file's path decides.
template <class T>
constexpr std::optional<StorageFormat> declared_format() {
    switch (codec::stored_encoding_v<T>) {
        case codec::StoredEncoding::yaml: return StorageFormat::Yaml;
        case codec::StoredEncoding::ron: return StorageFormat::Ron;
        case codec::StoredEncoding::msgpack: return StorageFormat::MsgPack;
        case codec::StoredEncoding::any: break;
    }
    return std::nullopt;
}

inline std::string_view format_name(StorageFormat format) {
    switch (format) {
        case StorageFormat::Ron: return "RON";
        case StorageFormat::MsgPack: return "MessagePack";
        case StorageFormat::Yaml: break;
    }
    return "YAML";
}

// Why a record kept in one format is not read or written in another: a
// path that does not match the record's declaration.
inline std::string format_mismatch(std::string_view type, StorageFormat declared, StorageFormat asked) {
    return std::string(type) + " is stored as " + std::string(format_name(declared)) + ", not as " +
           std::string(format_name(asked));
}

template <class T>
StorageResult<std::string> encode(const T& value, StorageFormat format) {
    auto to_storage = [](auto&& encoded) -> StorageResult<std::string> {
        if (!encoded) return std::unexpected(StorageError{StorageError::Encode{std::move(encoded.error())}});
        if constexpr (std::same_as<std::remove_cvref_t<decltype(*encoded)>, std::string>)
            return std::move(*encoded);
        else
            return std::string(encoded->begin(), encoded->end());
    };
    // A record kept in one format instantiates that writer alone.
    constexpr auto declared = declared_format<T>();
    if constexpr (declared.has_value()) {
        if (format != *declared)
            return std::unexpected(StorageError{
                StorageError::Encode{codec::EncodeError{format_mismatch(codec::type_name<T>(), *declared, format)}}});
        if constexpr (*declared == StorageFormat::Ron)
            return to_storage(codec::to_ron_pretty(value));
        else if constexpr (*declared == StorageFormat::MsgPack)
            return to_storage(codec::to_msgpack(value));
        else
            return to_storage(codec::to_yaml(value));
    } else {
        switch (format) {
            case StorageFormat::Ron: return to_storage(codec::to_ron_pretty(value));
            case StorageFormat::MsgPack: return to_storage(codec::to_msgpack(value));
            case StorageFormat::Yaml: break;
        }
        return to_storage(codec::to_yaml(value));
    }
}

template <class T>
StorageResult<T> decode(std::string_view bytes, StorageFormat format) {
    auto from = [](codec::DecodeResult<T>&& decoded) -> StorageResult<T> {
        if (!decoded) return std::unexpected(StorageError{StorageError::Decode{std::move(decoded.error())}});
        return std::move(*decoded);
    };
    // A record kept in one format instantiates that reader alone.
    constexpr auto declared = declared_format<T>();
    if constexpr (declared.has_value()) {
        if (format != *declared)
            return std::unexpected(StorageError{StorageError::Decode{
                codec::DecodeError::custom(format_mismatch(codec::type_name<T>(), *declared, format))}});
        if constexpr (*declared == StorageFormat::MsgPack) {
            return from(codec::from_msgpack<T>(bytes));
        } else {
            if (!codec::is_valid_utf8(bytes)) return std::unexpected(StorageError{StorageError::InvalidUtf8{}});
            if constexpr (*declared == StorageFormat::Ron)
                return from(codec::from_ron<T>(bytes));
            else
                return from(codec::from_yaml<T>(bytes));
        }
    } else {
        if (format == StorageFormat::MsgPack) return from(codec::from_msgpack<T>(bytes));
        if (!codec::is_valid_utf8(bytes)) return std::unexpected(StorageError{StorageError::InvalidUtf8{}});
        if (format == StorageFormat::Ron) return from(codec::from_ron<T>(bytes));
        return from(codec::from_yaml<T>(bytes));
    }
}

}  // namespace detail

// Reads and decodes one stored file; logs nothing.
template <class T>
[[nodiscard]] StorageResult<T> read_record(const std::filesystem::path& stored) {
    const auto format = detail::format_or_yaml(stored);
    auto bytes = read_stored_file(resolve_data_path(stored));
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    return detail::decode<T>(*bytes, format);
}

// Encodes the record in the file's encoding (YAML block layout, pretty RON,
// MessagePack with keyed records) and replaces the file with it, creating
// missing folders first. Logs nothing: the caller decides. A record that
// declares one encoding (record_codec.h) is read and written only in that
// one: a path of another encoding is an encode or decode error.
template <class T>
[[nodiscard]] StorageResult<void> save_record(const std::filesystem::path& stored, const T& value,
                                              WriteOptions options = {}) {
    const auto resolved = resolve_data_path(stored);
    if (auto folder = detail::prepare_parent_folder(resolved); !folder) return folder;
    auto bytes = detail::encode(value, detail::format_or_yaml(stored));
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    return write_file_atomically(resolved, *bytes, options);
}

// The stored record, or its default when the file is missing or unreadable;
// never fails. A missing file gets the default written. A file whose
// content cannot be decoded (or that is too large) is, with
// `backup_on_error`, moved aside and replaced by the default; without it,
// it stays until the next save. A file that cannot be read at all, or whose
// backup failed, is never overwritten: the default then lives in memory
// only. A caller that writes the record back must first ask the outcome
// (`may_replace`).
template <class T>
[[nodiscard]] Loaded<T> load_record(const std::filesystem::path& stored, std::string_view label,
                                    LoadOptions options = {}) {
    auto loaded = read_record<T>(stored);
    if (loaded) return {std::move(*loaded), LoadOutcome::read};
    Loaded<T> out{T{}, LoadOutcome::kept};
    auto error = options.redact ? options.redact(std::move(loaded.error())) : std::move(loaded.error());
    out.outcome = detail::recover_from_load_failure(stored, label, options.backup_on_error, error,
                                                    [&] { return save_record(stored, out.value, options.write); });
    return out;
}

// The value alone, for callers that never write the file back themselves.
template <class T>
[[nodiscard]] T load_or_default(const std::filesystem::path& stored, std::string_view label,
                                bool backup_on_error = true) {
    return load_record<T>(stored, label, LoadOptions{.backup_on_error = backup_on_error}).value;
}

// For caches: a broken cache is left alone and rebuilt by its next save.
template <class T>
[[nodiscard]] T load_cache_or_default(const std::filesystem::path& stored, std::string_view label) {
    return load_or_default<T>(stored, label, false);
}

}  // namespace quelt_core::storage
