// src/core/storage/data/proxy.h
#pragma once

// User proxies and the route a connection takes to the network, as they are
// stored in the data files and the settings bundle.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <boost/describe/class.hpp>
#include <boost/describe/enum.hpp>

#include "core/codec/error.h"
#include "core/codec/reader.h"
#include "core/codec/record.h"
#include "core/codec/record_codec.h"
#include "core/codec/writer.h"
#include "platform/data_protection.h"

namespace quelt_core::storage::data {

enum class ProxyScheme : std::uint8_t { Http, Socks5 };
BOOST_DESCRIBE_ENUM(ProxyScheme, Http, Socks5)

// One proxy the user defined; connections refer to it by `name`. Both login
// fields are always stored, empty when the proxy needs no login.
struct Proxy {
    std::string name;
    ProxyScheme scheme = ProxyScheme::Http;
    std::string address;
    std::string username;
    std::string password;

    friend bool operator==(const Proxy&, const Proxy&) = default;
};
BOOST_DESCRIBE_STRUCT(Proxy, (), (name, scheme, address, username, password))

struct ProxyRules {
    static constexpr std::array defaulted{std::string_view{"scheme"}};
    static constexpr std::array secret{std::string_view{"password"}};
};
ProxyRules codec_rules(const Proxy*);

// In the data folder's proxy files the passwords are sealed for the current
// user (platform data protection), as the connections' credentials are; the
// settings bundle carries them plain.
//
// Seals, in the saver's own copy, every password not sealed yet; one that
// is still sealed is kept as it stands, never sealed twice. An empty
// password (no login) stays empty.
[[nodiscard]] std::expected<void, quelt_platform::ProtectError> protect_proxy_passwords(std::vector<Proxy>& proxies);
// Unseals every sealed password; a plain one (an older file) stays as it
// is. One that cannot be unsealed (another user's or machine's key) keeps
// its sealed text, so the next save writes it back unchanged, and the
// proxy's name is returned for the user to be told: that proxy cannot log
// in until its password is entered again.
[[nodiscard]] std::vector<std::string> unprotect_proxy_passwords(std::vector<Proxy>& proxies);

// The same for one proxy. Unsealing fails only for a sealed password that
// stays sealed (kept as it stands).
[[nodiscard]] std::expected<void, quelt_platform::ProtectError> protect_proxy_password(Proxy& proxy);
[[nodiscard]] std::expected<void, quelt_platform::ProtectError> unprotect_proxy_password(Proxy& proxy);

namespace proxy_selection {
struct Auto {
    friend bool operator==(const Auto&, const Auto&) = default;
};
BOOST_DESCRIBE_STRUCT(Auto, (), ())
struct Direct {
    friend bool operator==(const Direct&, const Direct&) = default;
};
BOOST_DESCRIBE_STRUCT(Direct, (), ())
struct Builtin {
    friend bool operator==(const Builtin&, const Builtin&) = default;
};
BOOST_DESCRIBE_STRUCT(Builtin, (), ())
// A user proxy, by its name; a name that matches no stored proxy is the
// router's to handle.
struct Custom {
    std::string name;
    friend bool operator==(const Custom&, const Custom&) = default;
};
BOOST_DESCRIBE_STRUCT(Custom, (), (name))
}  // namespace proxy_selection

// How a connection reaches the network; auto unless the user chose. Stored
// as a small record tagged by `kind` ({kind: custom, name: Office}), not in
// the variant form of other enumerations, because older files hold a bare
// proxy name or nothing in its place and must still read.
struct ProxySelection
    : std::variant<proxy_selection::Auto, proxy_selection::Direct, proxy_selection::Builtin,
                   proxy_selection::Custom> {
    using variant::variant;
    friend bool operator==(const ProxySelection& a, const ProxySelection& b) {
        return static_cast<const variant&>(a) == static_cast<const variant&>(b);
    }
};

// The stored `kind` names, in variant order.
inline constexpr std::array<std::string_view, 4> proxy_selection_kinds{"auto", "direct", "builtin", "custom"};

// Exact and case-sensitive: "Auto" names nothing.
[[nodiscard]] std::optional<std::size_t> match_proxy_selection_kind(std::string_view kind);

// The one error every failed read of a proxy choice gives, whatever the
// particular fault: older files carry several forms, and no single form's
// complaint would be the right one to show.
inline constexpr std::string_view proxy_selection_mismatch_text =
    "data did not match any variant of untagged enum Compat";

namespace proxy_detail {

inline const codec::RecordInfo& tagged_info() {
    static constexpr std::array<std::string_view, 2> keys{"kind", "name"};
    static constexpr codec::RecordInfo info{"ProxySelection", keys, {}};
    return info;
}

template <codec::Reader R>
codec::DecodeError mismatch(R& r) {
    return r.locate(codec::DecodeError::custom(std::string(proxy_selection_mismatch_text)));
}

// The kind: its stored text or its number (0 to 3), nothing else.
template <codec::Reader R>
std::optional<std::size_t> read_kind(R& r) {
    auto k = r.peek_kind();
    if (!k) return std::nullopt;
    if (*k == codec::ValueKind::integer) {
        auto number = r.read_u64("u64");
        if (!number || *number >= proxy_selection_kinds.size()) return std::nullopt;
        return static_cast<std::size_t>(*number);
    }
    if (*k != codec::ValueKind::string) return std::nullopt;
    auto text = r.read_string();
    if (!text) return std::nullopt;
    return match_proxy_selection_kind(*text);
}

// The one kind with content.
inline constexpr std::size_t custom_kind = 3;

inline ProxySelection unit_choice(std::size_t index) {
    switch (index) {
        case 0: return proxy_selection::Auto{};
        case 1: return proxy_selection::Direct{};
        default: return proxy_selection::Builtin{};
    }
}

// The tagged form: `kind`, and for custom a text `name`; other keys are
// skipped, and the kinds without content ignore `name` whatever it holds.
template <codec::Reader R>
codec::DecodeResult<ProxySelection> read_tagged(R& r) {
    const auto& info = tagged_info();
    if (!r.begin_record(info)) return std::unexpected(mismatch(r));
    std::optional<std::size_t> kind;
    std::optional<std::string> name;
    bool kind_seen = false;
    bool name_seen = false;
    for (;;) {
        auto ev = r.next_field(info);
        if (!ev) return std::unexpected(mismatch(r));
        if (ev->kind == codec::FieldEvent::Kind::end) break;
        if (ev->kind == codec::FieldEvent::Kind::unknown) {
            if (!r.skip_value()) return std::unexpected(mismatch(r));
            continue;
        }
        if (ev->index == 0) {
            if (kind_seen) return std::unexpected(mismatch(r));
            kind_seen = true;
            kind = read_kind(r);
            if (!kind) return std::unexpected(mismatch(r));
            continue;
        }
        if (name_seen) return std::unexpected(mismatch(r));
        name_seen = true;
        // Read as a text only when it is one: a name of another kind is
        // harmless unless the choice turns out to be custom.
        auto k = r.peek_kind();
        if (k && *k == codec::ValueKind::string) {
            auto text = r.read_string();
            if (!text) return std::unexpected(mismatch(r));
            name = std::move(*text);
        } else if (!r.skip_value()) {
            return std::unexpected(mismatch(r));
        }
    }
    if (!kind) return std::unexpected(mismatch(r));
    if (*kind != custom_kind) return unit_choice(*kind);
    if (!name) return std::unexpected(mismatch(r));
    return ProxySelection{proxy_selection::Custom{std::move(*name)}};
}

// The same record as a list: the kind first, then the name for custom and
// nothing more.
template <codec::Reader R>
codec::DecodeResult<ProxySelection> read_positional(R& r) {
    if (!r.begin_seq()) return std::unexpected(mismatch(r));
    auto more = r.seq_next();
    if (!more || !*more) return std::unexpected(mismatch(r));
    const auto kind = read_kind(r);
    if (!kind) return std::unexpected(mismatch(r));
    ProxySelection out;
    if (*kind != custom_kind) {
        out = unit_choice(*kind);
    } else {
        more = r.seq_next();
        if (!more || !*more) return std::unexpected(mismatch(r));
        auto k = r.peek_kind();
        if (!k || *k != codec::ValueKind::string) return std::unexpected(mismatch(r));
        auto text = r.read_string();
        if (!text) return std::unexpected(mismatch(r));
        out = proxy_selection::Custom{std::move(*text)};
    }
    more = r.seq_next();
    if (!more || *more) return std::unexpected(mismatch(r));
    return out;
}

}  // namespace proxy_detail

}  // namespace quelt_core::storage::data

template <>
struct quelt_core::codec::Codec<quelt_core::storage::data::ProxySelection> {
    using ProxySelection = quelt_core::storage::data::ProxySelection;

    template <Writer W>
    static void write(W& w, const ProxySelection& value) {
        namespace data = quelt_core::storage::data;
        const auto index = static_cast<const ProxySelection::variant&>(value).index();
        const auto* custom = std::get_if<data::proxy_selection::Custom>(&value);
        w.begin_record("ProxySelection", custom ? 2 : 1);
        w.field("kind");
        w.write_str(data::proxy_selection_kinds[index]);
        if (custom) {
            w.field("name");
            w.write_str(custom->name);
        }
        w.end_record();
    }

    // Three forms, tried in order: nothing (auto), a bare text (the proxy
    // name older files stored alone), the tagged record (as a map, or as a
    // list in field order).
    template <Reader R>
    static DecodeResult<void> read(R& r, ProxySelection& out) {
        namespace data = quelt_core::storage::data;
        auto kind = r.peek_kind();
        if (!kind) return std::unexpected(data::proxy_detail::mismatch(r));
        switch (*kind) {
            case ValueKind::none: {
                auto some = r.begin_option();
                if (!some || *some) return std::unexpected(data::proxy_detail::mismatch(r));
                out = data::proxy_selection::Auto{};
                return {};
            }
            case ValueKind::string: {
                auto text = r.read_string();
                if (!text) return std::unexpected(data::proxy_detail::mismatch(r));
                out = data::proxy_selection::Custom{std::move(*text)};
                return {};
            }
            case ValueKind::sequence: {
                auto positional = data::proxy_detail::read_positional(r);
                if (!positional) return std::unexpected(std::move(positional.error()));
                out = std::move(*positional);
                return {};
            }
            case ValueKind::map:
            case ValueKind::variant: {
                // A RON record that names its type peeks as a variant; the
                // record reader checks the name.
                if (*kind == ValueKind::variant && R::encoding != Encoding::ron) break;
                auto tagged = data::proxy_detail::read_tagged(r);
                if (!tagged) return std::unexpected(std::move(tagged.error()));
                out = std::move(*tagged);
                return {};
            }
            default: break;
        }
        // Consumed, so an enclosing reader is not left in front of it.
        (void)r.skip_value();
        return std::unexpected(data::proxy_detail::mismatch(r));
    }
};

QUELT_DECLARE_RECORD_CODEC(quelt_core::storage::data::Proxy, any)
