// src/core/storage/data/instrument_caches.h
#pragma once

// The two instrument caches that let every venue's instruments show at start
// without waiting for the venues: the instruments each adapter last
// delivered, and the raw metadata document some venues' adapters are built
// from. Both are written whole on the storage flush; a broken cache is left
// on disk and rebuilt by its next save, never moved aside.

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <boost/describe/class.hpp>

#include "core/codec/reader.h"
#include "core/codec/record.h"
#include "core/codec/record_codec.h"
#include "core/codec/writer.h"
#include "core/exchanges/types/exchange.h"
#include "core/exchanges/types/symbol_info.h"
#include "core/storage/data/cache_records.h"
#include "core/storage/io.h"

namespace quelt_core::storage::data {

inline constexpr std::string_view symbols_cache_path = "data/symbols_cache.msgpack";
inline constexpr std::string_view symbols_cache_label = "Symbols cache";
inline constexpr std::string_view exchange_metadata_cache_path = "data/exchange_metadata.msgpack";
inline constexpr std::string_view exchange_metadata_cache_label = "Exchange metadata cache";

// The instruments of one venue market as its adapter last delivered them,
// in that order.
struct SymbolsCacheEntry {
    DateTime fetched_at;
    std::vector<exchanges::types::SymbolInfo> symbols;

    friend bool operator==(const SymbolsCacheEntry&, const SymbolsCacheEntry&) = default;
};
BOOST_DESCRIBE_STRUCT(SymbolsCacheEntry, (), (fetched_at, symbols))

// The venue's instrument-metadata document exactly as received; the venue's
// own readers parse it.
struct MetadataCacheEntry {
    DateTime fetched_at;
    std::string blob;

    friend bool operator==(const MetadataCacheEntry&, const MetadataCacheEntry&) = default;
};
BOOST_DESCRIBE_STRUCT(MetadataCacheEntry, (), (fetched_at, blob))

struct CacheEntryRules {
    static constexpr std::string_view stored_name = "CacheEntry";
};
CacheEntryRules codec_rules(const SymbolsCacheEntry*);
CacheEntryRules codec_rules(const MetadataCacheEntry*);

// Stored as the bare map: the wrapper adds no level to the file.
struct SymbolsCache {
    std::unordered_map<exchanges::types::Exchange, SymbolsCacheEntry> entries;

    friend bool operator==(const SymbolsCache&, const SymbolsCache&) = default;
};

struct ExchangeMetadataCache {
    std::unordered_map<exchanges::types::Exchange, MetadataCacheEntry> entries;

    friend bool operator==(const ExchangeMetadataCache&, const ExchangeMetadataCache&) = default;
};

// Never fail: a missing cache is created empty, a broken one is logged and
// replaced by an empty cache in memory, the file left as it is.
[[nodiscard]] SymbolsCache load_symbols_cache();
[[nodiscard]] ExchangeMetadataCache load_exchange_metadata_cache();

[[nodiscard]] StorageResult<void> save_symbols_cache(const SymbolsCache& cache);
[[nodiscard]] StorageResult<void> save_exchange_metadata_cache(const ExchangeMetadataCache& cache);

namespace cache_detail {

// The order in which a cache's entries are written: by venue, then market,
// so the same cache always gives the same bytes (a hash map's own order
// differs between runs and builds).
[[nodiscard]] constexpr bool written_before(const exchanges::types::Exchange& a, const exchanges::types::Exchange& b) {
    if (a.name != b.name) return a.name < b.name;
    return a.market_type < b.market_type;
}

template <class Cache>
struct TransparentCodec {
    template <codec::Writer W>
    static void write(W& w, const Cache& cache) {
        using Entry = typename decltype(Cache::entries)::value_type;
        std::vector<const Entry*> sorted;
        sorted.reserve(cache.entries.size());
        for (const auto& entry : cache.entries) sorted.push_back(&entry);
        std::sort(sorted.begin(), sorted.end(),
                  [](const Entry* a, const Entry* b) { return written_before(a->first, b->first); });
        w.begin_map(sorted.size());
        for (const auto* entry : sorted) {
            w.map_key();
            codec::write(w, entry->first);
            w.map_value();
            codec::write(w, entry->second);
        }
        w.end_map();
    }

    template <codec::Reader R>
    static codec::DecodeResult<void> read(R& r, Cache& out) {
        return codec::read_into(r, out.entries);
    }
};

}  // namespace cache_detail

}  // namespace quelt_core::storage::data

template <>
struct quelt_core::codec::Codec<quelt_core::storage::data::SymbolsCache>
    : quelt_core::storage::data::cache_detail::TransparentCodec<quelt_core::storage::data::SymbolsCache> {};

template <>
struct quelt_core::codec::Codec<quelt_core::storage::data::ExchangeMetadataCache>
    : quelt_core::storage::data::cache_detail::TransparentCodec<quelt_core::storage::data::ExchangeMetadataCache> {};

QUELT_DECLARE_RECORD_CODEC(quelt_core::storage::data::SymbolsCache, msgpack)
QUELT_DECLARE_RECORD_CODEC(quelt_core::storage::data::ExchangeMetadataCache, msgpack)
