// src/platform/data_protection.h
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

// Credentials at rest (connection secrets, proxy passwords, the cloud token)
// are stored protected for the current user: sealed with a key of the user's
// own that lives outside the data folder, so a copied or synced data folder
// carries no readable secret.
//
// Stored form: the marker "qtp1:" followed by Base64 of nonce | ciphertext |
// tag (AES-256-GCM, 12-byte nonce, 16-byte tag). A text without the marker is
// a plain value from an older file: `unprotect` hands it back unchanged and
// the next save writes it protected.
namespace quelt_platform {

inline constexpr std::string_view protected_marker = "qtp1:";

struct ProtectError {
    enum class Kind {
        no_key_folder,      // the environment names no folder for the key
        key_inside_data,    // the key folder lies inside the data folder
        key_store,          // the key cannot be created or read
        malformed,          // marked, but not a sealed value
        cannot_unprotect,   // another user's or machine's key, or altered
        crypto,             // the cipher itself failed
    };
    Kind kind = Kind::crypto;
    std::string detail;  // never a secret

    std::string to_string() const;
};

// The folder of the current user's key: $XDG_CONFIG_HOME/Quelt Terminal,
// else ~/.config/Quelt Terminal; refused when it lies inside the data folder.
// Read from the environment on every call, so tests can point it elsewhere.
[[nodiscard]] std::expected<std::filesystem::path, ProtectError> default_key_folder();

// Whether a stored text carries the marker.
[[nodiscard]] bool is_protected(std::string_view text);

// Seals the text's bytes; the key is made on first use (file mode 0600 in a
// folder of mode 0700). A fresh nonce each call, so equal texts differ.
[[nodiscard]] std::expected<std::string, ProtectError> protect(std::string_view plain);
[[nodiscard]] std::expected<std::string, ProtectError> protect(std::string_view plain,
                                                               const std::filesystem::path& key_folder);

// The plain text of a marked value; an unmarked text unchanged. Never makes a
// key: without one a marked value cannot be unprotected.
[[nodiscard]] std::expected<std::string, ProtectError> unprotect(std::string_view stored);
[[nodiscard]] std::expected<std::string, ProtectError> unprotect(std::string_view stored,
                                                                 const std::filesystem::path& key_folder);

}  // namespace quelt_platform
