// src/core/storage/data/redacted_error.h
#pragma once

// Load errors of the files that hold credentials and proxies, made fit for
// a log line or telemetry.

#include "core/storage/io.h"

namespace quelt_core::storage::data {

// The error as it may be logged: the values a reader quotes from the file
// (an unknown name, a text, number or flag of the wrong kind) replaced by
// "***", so that a password, key or address never reaches a log line. Field
// names and the shape of the fault stay; so does a message of the reader's
// own (syntax, a record's custom rule), which quotes no stored value.
[[nodiscard]] StorageError without_stored_values(StorageError error);

}  // namespace quelt_core::storage::data
