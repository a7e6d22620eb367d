// src/core/storage/data/redacted_error.h
#pragma once

// Errors of the files that hold credentials and proxy passwords: load
// errors made fit for a log line or telemetry, and why a save failed.

#include <string>
#include <variant>

#include "core/storage/io.h"
#include "platform/data_protection.h"

namespace quelt_core::storage::data {

// The error as it may be logged: the values a reader quotes from the file
// (an unknown name, a text, number or flag of the wrong kind) replaced by
// "***", so that a password, key or address never reaches a log line. Field
// names and the shape of the fault stay; so does a message of the reader's
// own (syntax, a record's custom rule), which quotes no stored value.
[[nodiscard]] StorageError without_stored_values(StorageError error);

// Why a file holding sealed secrets was not saved: writing it, or sealing a
// secret (a save never falls back to the clear). The previous file stays.
struct SealedFileSaveError {
    std::variant<StorageError, quelt_platform::ProtectError> kind;

    std::string to_string() const;
    std::string debug_string() const;
};

}  // namespace quelt_core::storage::data
