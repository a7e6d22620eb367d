// src/core/storage/data/connection.cpp
#include "core/storage/data/connection.h"

#include <utility>

#include <boost/uuid/uuid_io.hpp>
#include <fmt/format.h>

#include "core/codec/ron.h"
#include "core/codec/yaml.h"
#include "core/storage/data/redacted_error.h"
#include "core/util/log.h"

namespace quelt_core::storage::data {

namespace {

util::log::Logger& connection_log() {
    static auto& lg = util::log::logger("quelt_core::storage::data::connection");
    return lg;
}

// Every credential field of a connection, by key, present or not.
template <class Visit>
void for_each_credential(Connection& c, Visit&& visit) {
    visit(connection_credential_keys[0], &c.api_key);
    visit(connection_credential_keys[1], &c.api_secret);
    visit(connection_credential_keys[2], c.pass ? &*c.pass : nullptr);
    visit(connection_credential_keys[3], c.u_id ? &*c.u_id : nullptr);
    visit(connection_credential_keys[4], c.pub_key ? &*c.pub_key : nullptr);
    visit(connection_credential_keys[5], c.access_token ? &*c.access_token : nullptr);
    visit(connection_credential_keys[6], c.refresh_token ? &*c.refresh_token : nullptr);
}

template <class Visit>
void for_each_credential(const Connection& c, Visit&& visit) {
    for_each_credential(const_cast<Connection&>(c), [&](std::string_view key, std::string* value) {
        visit(key, static_cast<const std::string*>(value));
    });
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

bool Connection::credentials_available() const {
    bool available = true;
    for_each_credential(*this, [&](std::string_view, const std::string* value) {
        if (value && quelt_platform::is_protected(*value)) available = false;
    });
    return available;
}

namespace connection_detail {

std::expected<boost::uuids::uuid, std::string> parse_uuid(std::string_view text) {
    constexpr std::string_view urn = "urn:uuid:";
    std::string_view body = text;
    bool hyphens = true;
    switch (text.size()) {
        case 32: hyphens = false; break;
        case 36: break;
        case 38:
            if (text.front() != '{' || text.back() != '}')
                return std::unexpected(
                    std::string("invalid braced form: expected `{` and `}` around the hyphenated form"));
            body = text.substr(1, 36);
            break;
        case 45:
            if (!text.starts_with(urn))
                return std::unexpected(std::string("invalid URN form: expected the prefix `urn:uuid:`"));
            body = text.substr(urn.size());
            break;
        default:
            return std::unexpected(fmt::format(
                "invalid length: expected 32, 36, 38 or 45 characters, found {}", text.size()));
    }
    boost::uuids::uuid out{};
    std::size_t byte = 0;
    for (std::size_t i = 0; i < body.size(); ++i) {
        const bool hyphen_place = hyphens && (i == 8 || i == 13 || i == 18 || i == 23);
        if (hyphen_place) {
            if (body[i] != '-')
                return std::unexpected(fmt::format("invalid group separator at {}: expected `-`", i + 1));
            continue;
        }
        const int high = hex_digit(body[i]);
        const int low = i + 1 < body.size() ? hex_digit(body[i + 1]) : -1;
        constexpr auto not_hex = "invalid character at {}: expected a hexadecimal digit";
        if (high < 0) return std::unexpected(fmt::format(not_hex, i + 1));
        if (low < 0) return std::unexpected(fmt::format(not_hex, i + 2));
        out.data[byte++] = static_cast<std::uint8_t>(high * 16 + low);
        ++i;
    }
    return out;
}

std::string uuid_text(const boost::uuids::uuid& id) { return boost::uuids::to_string(id); }

}  // namespace connection_detail

codec::EncodeResult<std::string> serialize_connection_list_yaml(const std::vector<Connection>& list) {
    return codec::to_yaml(list);
}

codec::EncodeResult<std::string> serialize_connection_list_ron(const std::vector<Connection>& list) {
    return codec::to_ron_pretty(list);
}

std::string CredentialNotice::to_string() const {
    std::string keys;
    for (const auto key : fields) {
        if (!keys.empty()) keys += ", ";
        keys += key;
    }
    return fmt::format(
        "The saved credentials of connection \"{}\" ({}) cannot be unlocked on this computer ({}): "
        "the connection will not sign in until they are entered again",
        connection_name, exchanges::types::to_string(exchange_name), keys);
}

std::optional<CredentialNotice> unprotect_credentials(Connection& connection) {
    std::optional<CredentialNotice> notice;
    for_each_credential(connection, [&](std::string_view key, std::string* value) {
        if (!value || !quelt_platform::is_protected(*value)) return;
        auto plain = quelt_platform::unprotect(*value);
        if (plain) {
            *value = std::move(*plain);
            return;
        }
        // Kept sealed: written back as it stands, and never used to sign.
        if (!notice)
            notice = CredentialNotice{connection.id, connection.name, connection.exchange_name, {}, plain.error()};
        notice->fields.push_back(key);
    });
    return notice;
}

std::vector<CredentialNotice> unprotect_credentials(std::vector<Connection>& list) {
    std::vector<CredentialNotice> notices;
    for (auto& connection : list)
        if (auto notice = unprotect_credentials(connection)) notices.push_back(std::move(*notice));
    return notices;
}

LoadedConnections load_connections_file(const std::filesystem::path& stored) {
    LoadedConnections out;
    // The reader's error may quote a credential from the file: it is logged
    // without the stored values. Even the empty default is the owner's
    // alone, like every later save.
    out.connections = load_record<Connections>(stored, "Connections",
                                               {.write = {.owner_only = true}, .redact = &without_stored_values})
                          .value.connections;
    out.notices = unprotect_credentials(out.connections);
    for (const auto& notice : out.notices) {
        std::string keys;
        for (const auto key : notice.fields) keys += (keys.empty() ? "" : ",") + std::string(key);
        connection_log().warn("Credentials cannot be unprotected; connection left without them",
                              {{"connection", notice.connection_name},
                               {"exchange", exchanges::types::to_string(notice.exchange_name)},
                               {"fields", keys},
                               {"error", notice.error.to_string()}});
    }
    return out;
}

std::expected<void, ConnectionsSaveError> save_connections_file(const std::vector<Connection>& list,
                                                                const std::filesystem::path& stored) {
    // The save's own copy: the caller's list keeps its plain credentials.
    Connections sealed{list};
    std::optional<quelt_platform::ProtectError> failure;
    for (auto& connection : sealed.connections) {
        for_each_credential(connection, [&](std::string_view, std::string* value) {
            if (failure || !value || quelt_platform::is_protected(*value)) return;
            auto protected_text = quelt_platform::protect(*value);
            if (!protected_text) {
                failure = std::move(protected_text.error());
                return;
            }
            *value = std::move(*protected_text);
        });
        if (failure) return std::unexpected(ConnectionsSaveError{std::move(*failure)});
    }
    auto saved = save_record(stored, sealed, WriteOptions{.owner_only = true});
    if (!saved) return std::unexpected(ConnectionsSaveError{std::move(saved.error())});
    return {};
}

}  // namespace quelt_core::storage::data
