// src/platform/linux_data_protection.cpp
#include "platform/data_protection.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "platform/data_dir.h"

namespace quelt_platform {

namespace {

using Kind = ProtectError::Kind;

constexpr std::string_view key_file_name = "protection.key";
constexpr std::size_t key_size = 32;
constexpr std::size_t nonce_size = 12;
constexpr std::size_t tag_size = 16;
// Binds every sealed value to this stored form, so a value of a later form
// cannot be read as this one.
constexpr std::string_view associated_data = "qtp1";

std::unexpected<ProtectError> fail(Kind kind, std::string detail) {
    return std::unexpected(ProtectError{kind, std::move(detail)});
}

std::string errno_text(int error) {
    return std::error_code(error, std::system_category()).message();
}

// Key bytes are wiped when they go out of scope.
struct Key {
    std::array<unsigned char, key_size> bytes{};
    Key() = default;
    Key(const Key&) = delete;
    Key(Key&& other) noexcept : bytes(other.bytes) { OPENSSL_cleanse(other.bytes.data(), key_size); }
    ~Key() { OPENSSL_cleanse(bytes.data(), key_size); }
};

struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

bool is_within(const std::filesystem::path& child, const std::filesystem::path& parent) {
    std::error_code ec;
    auto c = std::filesystem::weakly_canonical(std::filesystem::absolute(child, ec), ec);
    if (ec) c = std::filesystem::absolute(child, ec).lexically_normal();
    auto p = std::filesystem::weakly_canonical(std::filesystem::absolute(parent, ec), ec);
    if (ec) p = std::filesystem::absolute(parent, ec).lexically_normal();
    const auto rel = c.lexically_relative(p);
    return !rel.empty() && *rel.begin() != "..";
}

bool write_all(int fd, const unsigned char* data, std::size_t size) {
    while (size > 0) {
        const auto n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

enum class ReadKey { ok, missing, failed };

ReadKey read_key(const std::filesystem::path& file, Key& key, std::string& error) {
    Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (fd.fd < 0) {
        if (errno == ENOENT) return ReadKey::missing;
        error = "cannot open key file: " + errno_text(errno);
        return ReadKey::failed;
    }
    struct stat st {};
    if (::fstat(fd.fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != static_cast<off_t>(key_size)) {
        error = "key file is damaged";
        return ReadKey::failed;
    }
    std::size_t got = 0;
    while (got < key_size) {
        const auto n = ::read(fd.fd, key.bytes.data() + got, key_size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = "key file is damaged";
            return ReadKey::failed;
        }
        got += static_cast<std::size_t>(n);
    }
    return ReadKey::ok;
}

std::expected<void, ProtectError> ensure_key_folder(const std::filesystem::path& folder) {
    std::error_code ec;
    if (folder.has_parent_path()) std::filesystem::create_directories(folder.parent_path(), ec);
    if (ec) return fail(Kind::key_store, "cannot create key folder: " + ec.message());
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return fail(Kind::key_store, "cannot create key folder: " + errno_text(errno));
    }
    if (!std::filesystem::is_directory(folder, ec)) return fail(Kind::key_store, "key folder is not a folder");
    return {};
}

// Two processes starting at once must end up with one key: the new key is
// written whole to a private temporary file and then linked under the final
// name, which fails rather than replaces when another process got there
// first; the loser then reads the winner's key.
std::expected<Key, ProtectError> create_key(const std::filesystem::path& folder, const std::filesystem::path& file) {
    Key fresh;
    if (RAND_bytes(fresh.bytes.data(), static_cast<int>(key_size)) != 1) {
        return fail(Kind::crypto, "random source failed");
    }
    std::string temp = (folder / ".protection.key.XXXXXX").string();
    Fd fd(::mkstemp(temp.data()));
    if (fd.fd < 0) return fail(Kind::key_store, "cannot write key file: " + errno_text(errno));
    const bool written = ::fchmod(fd.fd, 0600) == 0 && write_all(fd.fd, fresh.bytes.data(), key_size) &&
                         ::fsync(fd.fd) == 0;
    const int write_errno = errno;
    if (!written) {
        ::unlink(temp.c_str());
        return fail(Kind::key_store, "cannot write key file: " + errno_text(write_errno));
    }
    int rc = ::link(temp.c_str(), file.c_str());
    int link_errno = errno;
    if (rc != 0 && (link_errno == EPERM || link_errno == ENOTSUP || link_errno == EOPNOTSUPP)) {
        // File systems without hard links: a rename would replace a key
        // another process just made, so fall back to an exclusive create.
        Fd out(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
        rc = out.fd >= 0 && write_all(out.fd, fresh.bytes.data(), key_size) && ::fsync(out.fd) == 0 ? 0 : -1;
        link_errno = errno;
    }
    ::unlink(temp.c_str());
    if (rc == 0) return fresh;
    if (link_errno != EEXIST) return fail(Kind::key_store, "cannot write key file: " + errno_text(link_errno));

    Key existing;
    std::string error;
    if (read_key(file, existing, error) != ReadKey::ok) return fail(Kind::key_store, error.empty() ? "key file vanished" : error);
    return existing;
}

std::expected<Key, ProtectError> load_key(const std::filesystem::path& folder, bool create) {
    const auto file = folder / key_file_name;
    Key key;
    std::string error;
    switch (read_key(file, key, error)) {
        case ReadKey::ok: return key;
        case ReadKey::failed: return fail(Kind::key_store, error);
        case ReadKey::missing: break;
    }
    if (!create) return fail(Kind::cannot_unprotect, "no key for this user");
    if (auto made = ensure_key_folder(folder); !made) return std::unexpected(made.error());
    return create_key(folder, file);
}

std::string base64_encode(const std::vector<unsigned char>& bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(),
                                  static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

bool base64_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// Strict: the alphabet, whole quads, padding only at the end.
std::optional<std::vector<unsigned char>> base64_decode(std::string_view text) {
    if (text.empty() || text.size() % 4 != 0) return std::nullopt;
    std::size_t padding = 0;
    if (text.ends_with("==")) padding = 2;
    else if (text.ends_with('=')) padding = 1;
    for (std::size_t i = 0; i < text.size() - padding; ++i) {
        if (!base64_char(text[i])) return std::nullopt;
    }
    std::vector<unsigned char> out(text.size() / 4 * 3);
    const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                  static_cast<int>(text.size()));
    if (n < 0) return std::nullopt;
    out.resize(static_cast<std::size_t>(n) - padding);
    return out;
}

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

std::expected<std::string, ProtectError> seal(std::string_view plain, const Key& key) {
    std::vector<unsigned char> out(nonce_size + plain.size() + tag_size);
    if (RAND_bytes(out.data(), static_cast<int>(nonce_size)) != 1) return fail(Kind::crypto, "random source failed");
    CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    int len = 0;
    int total = 0;
    const auto* aad = reinterpret_cast<const unsigned char*>(associated_data.data());
    const bool ok =
        ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonce_size), nullptr) == 1 &&
        EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.bytes.data(), out.data()) == 1 &&
        EVP_EncryptUpdate(ctx.get(), nullptr, &len, aad, static_cast<int>(associated_data.size())) == 1 &&
        EVP_EncryptUpdate(ctx.get(), out.data() + nonce_size, &len,
                          reinterpret_cast<const unsigned char*>(plain.data()), static_cast<int>(plain.size())) == 1 &&
        (total = len, EVP_EncryptFinal_ex(ctx.get(), out.data() + nonce_size + total, &len) == 1) &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(tag_size),
                            out.data() + nonce_size + plain.size()) == 1;
    if (!ok) {
        OPENSSL_cleanse(out.data(), out.size());
        return fail(Kind::crypto, "encryption failed");
    }
    return std::string(protected_marker) + base64_encode(out);
}

std::expected<std::string, ProtectError> open_sealed(const std::vector<unsigned char>& sealed, const Key& key) {
    const std::size_t body = sealed.size() - nonce_size - tag_size;
    std::string plain(body, '\0');
    CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!ctx) return fail(Kind::crypto, "decryption failed");
    int len = 0;
    const auto* aad = reinterpret_cast<const unsigned char*>(associated_data.data());
    auto* tag = const_cast<unsigned char*>(sealed.data() + nonce_size + body);
    const bool set_up =
        EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonce_size), nullptr) == 1 &&
        EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key.bytes.data(), sealed.data()) == 1 &&
        EVP_DecryptUpdate(ctx.get(), nullptr, &len, aad, static_cast<int>(associated_data.size())) == 1 &&
        EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &len,
                          sealed.data() + nonce_size, static_cast<int>(body)) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(tag_size), tag) == 1;
    if (!set_up) {
        OPENSSL_cleanse(plain.data(), plain.size());
        return fail(Kind::crypto, "decryption failed");
    }
    // The tag is checked here: a wrong key or an altered value ends here.
    if (EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()) + len, &len) != 1) {
        OPENSSL_cleanse(plain.data(), plain.size());
        return fail(Kind::cannot_unprotect, "wrong key or altered value");
    }
    return plain;
}

}  // namespace

std::string ProtectError::to_string() const {
    switch (kind) {
        case Kind::no_key_folder: return "no folder for the protection key: " + detail;
        case Kind::key_inside_data: return "protection key folder lies inside the data folder: " + detail;
        case Kind::key_store: return "protection key: " + detail;
        case Kind::malformed: return "protected value is malformed: " + detail;
        case Kind::cannot_unprotect: return "protected value cannot be unprotected: " + detail;
        case Kind::crypto: return "data protection failed: " + detail;
    }
    return detail;
}

std::expected<std::filesystem::path, ProtectError> default_key_folder() {
    std::filesystem::path folder;
    if (auto xdg = absolute_env_path("XDG_CONFIG_HOME")) folder = *xdg / product_folder_name;
    else if (auto home = absolute_env_path("HOME")) folder = *home / ".config" / product_folder_name;
    else return fail(Kind::no_key_folder, "neither XDG_CONFIG_HOME nor HOME is set");
    // A key beside the data it protects would travel with every copy of it.
    if (is_within(folder, app_data_dir())) {
        return fail(Kind::key_inside_data, folder.string());
    }
    return folder;
}

bool is_protected(std::string_view text) {
    return text.starts_with(protected_marker);
}

std::expected<std::string, ProtectError> protect(std::string_view plain, const std::filesystem::path& key_folder) {
    auto key = load_key(key_folder, true);
    if (!key) return std::unexpected(std::move(key.error()));
    return seal(plain, *key);
}

std::expected<std::string, ProtectError> protect(std::string_view plain) {
    auto folder = default_key_folder();
    if (!folder) return std::unexpected(std::move(folder.error()));
    return protect(plain, *folder);
}

std::expected<std::string, ProtectError> unprotect(std::string_view stored, const std::filesystem::path& key_folder) {
    if (!is_protected(stored)) return std::string(stored);
    const auto sealed = base64_decode(stored.substr(protected_marker.size()));
    if (!sealed) return fail(Kind::malformed, "not Base64");
    if (sealed->size() < nonce_size + tag_size) return fail(Kind::malformed, "too short");
    auto key = load_key(key_folder, false);
    if (!key) return std::unexpected(std::move(key.error()));
    return open_sealed(*sealed, *key);
}

std::expected<std::string, ProtectError> unprotect(std::string_view stored) {
    if (!is_protected(stored)) return std::string(stored);
    auto folder = default_key_folder();
    if (!folder) return std::unexpected(std::move(folder.error()));
    return unprotect(stored, *folder);
}

}  // namespace quelt_platform
