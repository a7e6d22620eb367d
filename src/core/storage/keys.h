// src/core/storage/keys.h
#pragma once

// The small keys that name one instrument, or one instrument's market data,
// inside larger stored records: the screener's favourites and blacklists,
// the order-book and cluster caches, the chart drawings. Every field is
// required: a key with a part missing names nothing, so reading it fails
// rather than guessing.

#include <compare>
#include <cstddef>
#include <functional>
#include <string>
#include <tuple>

#include <boost/describe/class.hpp>

#include "core/exchanges/types/exchange.h"
#include "core/exchanges/types/market.h"
#include "core/exchanges/types/symbol_pair.h"
#include "core/util/decimal.h"

namespace quelt_core::storage {

// An instrument the density screener hides.
struct BlacklistKey {
    std::string symbol;
    exchanges::types::ExchangeName exchange = exchanges::types::ExchangeName::Alor;
    exchanges::types::Market market = exchanges::types::Market::Spot;

    friend bool operator==(const BlacklistKey&, const BlacklistKey&) = default;
    friend auto operator<=>(const BlacklistKey&, const BlacklistKey&) = default;
};
BOOST_DESCRIBE_STRUCT(BlacklistKey, (), (symbol, exchange, market))

// A YAML null where a key stands is a key with nothing in it: it fails on
// its first field like any other empty key. FavoriteKey keeps refusing it.
struct NullAsEmptyKeyRules {
    static constexpr bool null_as_empty = true;
};
NullAsEmptyKeyRules codec_rules(const BlacklistKey*);

// An instrument of the prints screener's own favourites and blacklist;
// stored exactly like a BlacklistKey.
struct PrintsInstrumentKey {
    std::string symbol;
    exchanges::types::ExchangeName exchange = exchanges::types::ExchangeName::Alor;
    exchanges::types::Market market = exchanges::types::Market::Spot;

    friend bool operator==(const PrintsInstrumentKey&, const PrintsInstrumentKey&) = default;
    friend auto operator<=>(const PrintsInstrumentKey&, const PrintsInstrumentKey&) = default;
};
BOOST_DESCRIBE_STRUCT(PrintsInstrumentKey, (), (symbol, exchange, market))
NullAsEmptyKeyRules codec_rules(const PrintsInstrumentKey*);

// One favourite density: an instrument and the price its level rests at.
struct FavoriteKey {
    std::string symbol;
    exchanges::types::ExchangeName exchange = exchanges::types::ExchangeName::Alor;
    exchanges::types::Market market = exchanges::types::Market::Spot;
    util::Decimal price;

    friend bool operator==(const FavoriteKey&, const FavoriteKey&) = default;
    friend std::weak_ordering operator<=>(const FavoriteKey&, const FavoriteKey&) = default;
};
BOOST_DESCRIBE_STRUCT(FavoriteKey, (), (symbol, exchange, market, price))

// The key of an order-book snapshot or cluster ring in the caches.
struct CacheKey {
    exchanges::types::Exchange exchange;
    std::string symbol;

    friend bool operator==(const CacheKey&, const CacheKey&) = default;
    friend std::strong_ordering operator<=>(const CacheKey& a, const CacheKey& b) {
        return std::tie(a.exchange.name, a.exchange.market_type, a.symbol) <=>
               std::tie(b.exchange.name, b.exchange.market_type, b.symbol);
    }
};
BOOST_DESCRIBE_STRUCT(CacheKey, (), (exchange, symbol))
NullAsEmptyKeyRules codec_rules(const CacheKey*);

// The key of one chart's drawings.
struct DrawingsKey {
    exchanges::types::Exchange exchange;
    exchanges::types::SymbolPair pair;

    friend bool operator==(const DrawingsKey&, const DrawingsKey&) = default;
    friend std::strong_ordering operator<=>(const DrawingsKey& a, const DrawingsKey& b) {
        return std::tie(a.exchange.name, a.exchange.market_type, a.pair.base, a.pair.quote) <=>
               std::tie(b.exchange.name, b.exchange.market_type, b.pair.base, b.pair.quote);
    }
};
BOOST_DESCRIBE_STRUCT(DrawingsKey, (), (exchange, pair))
NullAsEmptyKeyRules codec_rules(const DrawingsKey*);

}  // namespace quelt_core::storage

// The prints screener keeps its favourites in a hash set: a key stored
// twice is held once, and equal keys must hash alike.
template <>
struct std::hash<quelt_core::storage::PrintsInstrumentKey> {
    std::size_t operator()(const quelt_core::storage::PrintsInstrumentKey& key) const noexcept {
        std::size_t h = std::hash<std::string>{}(key.symbol);
        const auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
        mix(static_cast<std::size_t>(key.exchange));
        mix(static_cast<std::size_t>(key.market));
        return h;
    }
};
