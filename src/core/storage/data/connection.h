// src/core/storage/data/connection.h
#pragma once

// The user's venue accounts and their file, data/connections.yaml. The
// credentials are held in clear in memory only: the file stores them sealed
// for the current user (platform data protection), and no Debug text or log
// line shows them. Log target: quelt_core::storage::data::connection.
//
//     auto loaded = load_connections_file();
//     for (const auto& notice : loaded.notices) show_toast(notice.to_string());
//     ...
//     if (auto saved = save_connections_file(list); !saved)
//         lg.error("Failed to save", {{"section", "connections"}, {"error", saved.error().to_string()}});

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <boost/describe/class.hpp>
#include <boost/uuid/uuid.hpp>

#include "core/codec/error.h"
#include "core/codec/reader.h"
#include "core/codec/record.h"
#include "core/codec/record_codec.h"
#include "core/codec/writer.h"
#include "core/exchanges/types/exchange.h"
#include "core/storage/data/proxy.h"
#include "core/storage/data/redacted_error.h"
#include "core/storage/io.h"
#include "platform/data_protection.h"

namespace quelt_core::storage::data {

// 0x4A90D9.
inline constexpr std::uint32_t default_connection_color = 4886745;

inline constexpr std::string_view connections_file_path = "data/connections.yaml";

// One account at one venue. The market flags say which kinds of market of
// the venue it trades; `api_key` and `api_secret` hold whatever credential
// material the venue signs with (a client id and secret, a private key).
//
// A credential that still carries the protection marker after loading
// could not be unsealed on this machine: `credentials_available()` is then
// false and the account must not be signed in with it.
struct Connection {
    boost::uuids::uuid id{};
    exchanges::types::ExchangeName exchange_name = exchanges::types::ExchangeName::Alor;
    bool futures = false;
    bool spot = false;
    bool forex = false;
    bool moex = false;
    bool enabled = false;
    std::string name;
    std::string api_key;
    std::string api_secret;
    std::optional<std::string> pass;   // the passphrase of venues that sign with one
    std::optional<std::string> u_id;   // a further account id (portfolio, wallet, account index); some
                                       // venues put a session token here, so it is kept like a secret
    ProxySelection proxy;
    std::optional<std::string> pub_key;
    std::optional<std::string> access_token;   // the broker's OAuth tokens
    std::optional<std::string> refresh_token;
    std::optional<std::int64_t> ctid_account_id;
    std::uint32_t color = default_connection_color;

    // False while any credential is still sealed (see above).
    [[nodiscard]] bool credentials_available() const;

    friend bool operator==(const Connection&, const Connection&) = default;
};
BOOST_DESCRIBE_STRUCT(Connection, (),
                      (id, exchange_name, futures, spot, forex, moex, enabled, name, api_key, api_secret, pass, u_id,
                       proxy, pub_key, access_token, refresh_token, ctid_account_id, color))

// The fields that hold secrets, in declaration order.
inline constexpr std::array<std::string_view, 7> connection_credential_keys{
    "api_key", "api_secret", "pass", "u_id", "pub_key", "access_token", "refresh_token"};

struct ConnectionRules {
    static constexpr std::array defaulted{std::string_view{"forex"}, std::string_view{"moex"},
                                          std::string_view{"proxy"}, std::string_view{"color"}};
    // Absent optional fields are left out in every encoding, key and all.
    static constexpr bool omit_absent = true;
    static constexpr auto secret = connection_credential_keys;
};
ConnectionRules codec_rules(const Connection*);

// The connections file's record: the list in stored order. It is stored as
// the bare list (YAML, MessagePack) or the list in parentheses (RON).
struct Connections {
    std::vector<Connection> connections;

    friend bool operator==(const Connections&, const Connections&) = default;
};

// The list as a YAML block sequence (the file and the settings bundle's
// `connections` section) and as a RON list; credentials as they stand.
[[nodiscard]] codec::EncodeResult<std::string> serialize_connection_list_yaml(const std::vector<Connection>& list);
[[nodiscard]] codec::EncodeResult<std::string> serialize_connection_list_ron(const std::vector<Connection>& list);

// Sealed credentials of one connection that stay sealed: shown to the user,
// who has to enter them again. Holds no secret.
struct CredentialNotice {
    boost::uuids::uuid connection_id{};
    std::string connection_name;
    exchanges::types::ExchangeName exchange_name = exchanges::types::ExchangeName::Alor;
    std::vector<std::string_view> fields;  // keys from connection_credential_keys
    quelt_platform::ProtectError error;    // the first field's reason

    std::string to_string() const;
};

// Unseals every credential that carries the protection marker; a text
// without it (an older file, the settings bundle) stays as it is. A sealed
// text that cannot be unsealed (another user's or machine's key, a damaged
// value) is kept as it is, so the next save writes it back unchanged, and
// reported: one notice per connection affected.
[[nodiscard]] std::optional<CredentialNotice> unprotect_credentials(Connection& connection);
[[nodiscard]] std::vector<CredentialNotice> unprotect_credentials(std::vector<Connection>& list);

struct LoadedConnections {
    std::vector<Connection> connections;
    std::vector<CredentialNotice> notices;
};

// The connections file through load_record (a missing file is created
// empty and owner-only, an undecodable one set aside; the load error is
// logged without the file's values), then unsealed as above. A
// credential that cannot be unsealed never fails the file. Logs each
// notice at warn level, without secrets.
[[nodiscard]] LoadedConnections load_connections_file(const std::filesystem::path& stored = connections_file_path);

// Why the connections file was not saved; the previous file stays in place.
using ConnectionsSaveError = SealedFileSaveError;

// Seals every present credential that is not sealed yet (a still-sealed
// one is written back unchanged, never sealed twice), encodes the list by
// the path's extension and replaces the file, which is only ever readable
// by its owner. Saves of the same file run one at a time. Blocking file
// work; logs nothing.
[[nodiscard]] std::expected<void, ConnectionsSaveError> save_connections_file(
    const std::vector<Connection>& list, const std::filesystem::path& stored = connections_file_path);

namespace connection_detail {

inline constexpr std::string_view uuid_expectation = "a formatted UUID string";

// The simple (32 digits), hyphenated (36), braced (38) and URN (45) forms,
// digits in either case; the error is the reason, for "UUID parsing failed: ".
[[nodiscard]] std::expected<boost::uuids::uuid, std::string> parse_uuid(std::string_view text);
// Lower-case hyphenated.
[[nodiscard]] std::string uuid_text(const boost::uuids::uuid& id);

}  // namespace connection_detail

}  // namespace quelt_core::storage::data

// A UUID is its hyphenated text, except in MessagePack, where it is its 16
// bytes (bin 8).
template <>
struct quelt_core::codec::Codec<boost::uuids::uuid> {
    template <Writer W>
    static void write(W& w, const boost::uuids::uuid& id) {
        if constexpr (W::encoding == Encoding::msgpack)
            w.write_bytes(Bytes{std::vector<std::uint8_t>(id.begin(), id.end())});
        else
            w.write_str(quelt_core::storage::data::connection_detail::uuid_text(id));
    }

    template <Reader R>
    static DecodeResult<void> read(R& r, boost::uuids::uuid& out) {
        using quelt_core::storage::data::connection_detail::uuid_expectation;
        if constexpr (R::encoding == Encoding::msgpack) {
            auto kind = r.peek_kind();
            if (!kind) return std::unexpected(std::move(kind.error()));
            if (*kind == ValueKind::bytes) {
                auto bytes = r.read_bytes();
                if (!bytes) return std::unexpected(std::move(bytes.error()));
                if (bytes->size() != out.size())
                    return std::unexpected(r.locate(DecodeError::custom(
                        "UUID parsing failed: invalid length: expected 16 bytes, found " +
                        std::to_string(bytes->size()))));
                std::copy(bytes->begin(), bytes->end(), out.begin());
                return {};
            }
        }
        auto text = r.read_string();
        if (!text) {
            DecodeError e = std::move(text.error());
            if (e.kind == DecodeError::Kind::invalid_type) e.expected = uuid_expectation;
            return std::unexpected(std::move(e));
        }
        auto parsed = quelt_core::storage::data::connection_detail::parse_uuid(*text);
        if (!parsed) return std::unexpected(r.locate(DecodeError::custom("UUID parsing failed: " + parsed.error())));
        out = *parsed;
        return {};
    }
};

template <>
struct quelt_core::codec::Codec<quelt_core::storage::data::Connections> {
    using Connections = quelt_core::storage::data::Connections;

    template <Writer W>
    static void write(W& w, const Connections& value) {
        if constexpr (W::encoding == Encoding::ron) {
            w.begin_tuple(1);
            w.tuple_element();
            quelt_core::codec::write(w, value.connections);
            w.end_tuple();
        } else {
            quelt_core::codec::write(w, value.connections);
        }
    }

    template <Reader R>
    static DecodeResult<void> read(R& r, Connections& out) {
        if constexpr (R::encoding == Encoding::ron) {
            if (auto b = r.begin_tuple(1); !b) return b;
            auto more = r.seq_next();
            if (!more) return std::unexpected(std::move(more.error()));
            if (!*more)
                return std::unexpected(
                    r.locate(DecodeError::invalid_length(0, "tuple struct Connections with 1 element")));
            if (auto v = read_into(r, out.connections); !v) return v;
            return r.end_tuple(1);
        } else {
            return read_into(r, out.connections);
        }
    }
};

QUELT_DECLARE_RECORD_CODEC(quelt_core::storage::data::Connection, any)
QUELT_DECLARE_RECORD_CODEC(quelt_core::storage::data::Connections, any)
