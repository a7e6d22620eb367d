// src/core/storage/data/proxies_file.h
#pragma once

// The user's proxy table and its file, data/proxies.yaml. Passwords are
// held in clear in memory only: the file stores them sealed for the current
// user (platform data protection), as the connections file does its
// credentials. Log target: quelt_core::storage::data::proxies_file.
//
//     auto loaded = load_proxies();
//     ...
//     if (auto saved = save_proxies_file(table); !saved)   // on the blocking pool
//         lg.error("Failed to save", {{"section", "proxies"}, {"error", saved.error().to_string()}});

#include <expected>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/codec/error.h"
#include "core/codec/reader.h"
#include "core/codec/record.h"
#include "core/codec/record_codec.h"
#include "core/codec/writer.h"
#include "core/storage/data/proxy.h"
#include "core/storage/data/redacted_error.h"
#include "core/storage/io.h"
#include "platform/data_protection.h"

namespace quelt_core::storage::data {

inline constexpr std::string_view proxies_file_path = "data/proxies.yaml";

// The user's proxies by the key the table's editor gave each. Kept sorted
// by key so that the file does not reorder itself from one save to the
// next; readers take the entries in any order.
struct Proxies {
    std::map<std::string, Proxy> proxies;

    friend bool operator==(const Proxies&, const Proxies&) = default;
};

// A proxy whose sealed password stays sealed after loading (another user's
// or machine's key): it cannot log in until the user enters the password
// again. Holds no secret.
struct ProxyPasswordNotice {
    std::string key;
    std::string proxy_name;
    quelt_platform::ProtectError error;
};

struct LoadedProxies {
    Proxies proxies;
    std::vector<ProxyPasswordNotice> notices;
};

// The proxies file through the storage layer's load-or-default rule (label
// "Proxies data": a missing file is created empty, an undecodable one set
// aside), then unsealed. The load error is logged without any value quoted
// from the file. Never fails.
[[nodiscard]] LoadedProxies load_proxies(const std::filesystem::path& stored = proxies_file_path);

// Why the proxies file was not saved; the previous file stays in place.
using ProxiesSaveError = SealedFileSaveError;

// Seals every password not sealed yet in its own copy of the table, encodes
// it by the path's extension and replaces the file atomically; the file is
// only ever readable by its owner. Blocking file work; logs nothing.
[[nodiscard]] std::expected<void, ProxiesSaveError> save_proxies_file(
    Proxies proxies, const std::filesystem::path& stored = proxies_file_path);

}  // namespace quelt_core::storage::data

// A one-field wrapper: the bare map in YAML and MessagePack, the map inside
// parentheses in RON.
template <>
struct quelt_core::codec::Codec<quelt_core::storage::data::Proxies> {
    using Proxies = quelt_core::storage::data::Proxies;

    template <Writer W>
    static void write(W& w, const Proxies& value) {
        if constexpr (W::encoding == Encoding::ron) {
            w.begin_tuple(1);
            w.tuple_element();
            quelt_core::codec::write(w, value.proxies);
            w.end_tuple();
        } else {
            quelt_core::codec::write(w, value.proxies);
        }
    }

    template <Reader R>
    static DecodeResult<void> read(R& r, Proxies& out) {
        if constexpr (R::encoding == Encoding::ron) {
            if (auto b = r.begin_tuple(1); !b) return b;
            auto more = r.seq_next();
            if (!more) return std::unexpected(std::move(more.error()));
            if (!*more)
                return std::unexpected(r.locate(DecodeError::invalid_length(0, "tuple struct Proxies with 1 element")));
            if (auto v = read_into(r, out.proxies); !v) return v;
            return r.end_tuple(1);
        } else {
            return read_into(r, out.proxies);
        }
    }
};

QUELT_DECLARE_RECORD_CODEC(quelt_core::storage::data::Proxies, any)
