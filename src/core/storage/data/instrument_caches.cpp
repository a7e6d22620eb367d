// src/core/storage/data/instrument_caches.cpp
#include "core/storage/data/instrument_caches.h"

namespace quelt_core::storage::data {

SymbolsCache load_symbols_cache() {
    return load_cache_or_default<SymbolsCache>(symbols_cache_path, symbols_cache_label);
}

ExchangeMetadataCache load_exchange_metadata_cache() {
    return load_cache_or_default<ExchangeMetadataCache>(exchange_metadata_cache_path, exchange_metadata_cache_label);
}

StorageResult<void> save_symbols_cache(const SymbolsCache& cache) { return save_record(symbols_cache_path, cache); }

StorageResult<void> save_exchange_metadata_cache(const ExchangeMetadataCache& cache) {
    return save_record(exchange_metadata_cache_path, cache);
}

}  // namespace quelt_core::storage::data
