// src/core/storage/config/panes/venue_overrides.h
#pragma once

// The per-venue overrides that the order-book and chart defaults carry:
// a map from venue to a whole record of the same kind, written only while
// some venue has one.

#include <concepts>
#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include <boost/mp11/algorithm.hpp>

#include "core/codec/error.h"
#include "core/codec/reader.h"
#include "core/codec/record.h"
#include "core/codec/writer.h"
#include "core/exchanges/types/exchange.h"

namespace quelt_core::storage::config {

// The venue an override key names, exactly and with case, or the read
// error "Unknown exchange: " and the key.
[[nodiscard]] std::expected<exchanges::types::ExchangeName, std::string> override_exchange_name(std::string_view key);

// In YAML the keys are read as texts and named only once the whole mapping
// has been read, so a repeated key keeps its later value and one unknown
// venue leaves nothing of the map. The other encodings name venues by their
// variant identifiers.
template <class Config, codec::Reader R>
[[nodiscard]] codec::DecodeResult<void> read_venue_overrides(R& r,
                                                             std::map<exchanges::types::ExchangeName, Config>& out) {
    if constexpr (R::encoding != codec::Encoding::yaml) {
        return codec::generic_read(r, out);
    } else {
        std::map<std::string, Config> by_key;
        if (auto ok = codec::read_into(r, by_key); !ok) return ok;
        std::map<exchanges::types::ExchangeName, Config> named;
        for (auto& [key, config] : by_key) {
            auto name = override_exchange_name(key);
            if (!name) return std::unexpected(r.locate(codec::DecodeError::custom(std::move(name.error()))));
            named.insert_or_assign(*name, std::move(config));
        }
        out = std::move(named);
        return {};
    }
}

// Writes the record with its `exchange_overrides` key left out while no
// venue has one; the reader gives the empty map back.
template <class Config, codec::Writer W>
void write_without_empty_overrides(W& w, const Config& value) {
    using Meta = codec::detail::RecordMeta<Config>;
    using Overrides = decltype(value.exchange_overrides);
    const bool overrides = !value.exchange_overrides.empty();
    w.begin_record(codec::stored_type_name<Config>(), Meta::size - (overrides ? 0 : 1));
    std::size_t index = 0;
    boost::mp11::mp_for_each<codec::Members<Config>>([&](auto d) {
        const auto& member = value.*d.pointer;
        const std::string_view key = Meta::keys[index++];
        if constexpr (std::same_as<std::remove_cvref_t<decltype(member)>, Overrides>)
            if (!overrides) return;
        w.field(key);
        codec::write(w, member);
    });
    w.end_record();
}

}  // namespace quelt_core::storage::config
