// src/core/exchanges/cached_metadata.h
#pragma once

#include <chrono>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include <boost/describe/class.hpp>

#include "core/codec/reader.h"
#include "core/codec/record.h"
#include "core/exchanges/types/exchange.h"

// The instrument metadata that twelve venues' adapters hand to the metadata
// cache after a start, read back at the next load so that a start with a
// fresh cache costs no instrument requests. Writer and reader are the same
// record: the stored keys and variant names below are what the adapters
// write, and a text that does not match is simply not used.
namespace quelt_core::exchanges {

// One element of a venue's instrument listing. Its fields are the venue
// client's; until a venue's client reads them, any JSON value stands here
// and only the shape around it is checked.
struct VenueListing {};

// The stored name of a variant is its unqualified type name, so each
// venue's variants live in a namespace of their own.
#define QUELT_CACHED_METADATA_VARIANT(ns, Name, Content)                          \
    namespace ns {                                                                \
    struct Name {                                                                 \
        static constexpr auto variant_kind = ::quelt_core::codec::VariantKind::newtype; \
        Content content;                                                          \
    };                                                                            \
    BOOST_DESCRIBE_STRUCT(Name, (), (content))                                    \
    }

using VenueListings = std::vector<VenueListing>;

QUELT_CACHED_METADATA_VARIANT(bitrue_cached, Spot, VenueListings)
QUELT_CACHED_METADATA_VARIANT(bitrue_cached, Futures, VenueListings)
QUELT_CACHED_METADATA_VARIANT(gate_cached, Spot, VenueListings)
QUELT_CACHED_METADATA_VARIANT(gate_cached, Futures, VenueListings)
QUELT_CACHED_METADATA_VARIANT(hotcoin_cached, Spot, VenueListings)
QUELT_CACHED_METADATA_VARIANT(hotcoin_cached, Futures, VenueListings)
QUELT_CACHED_METADATA_VARIANT(hyperliquid_cached, Perp, VenueListing)
QUELT_CACHED_METADATA_VARIANT(hyperliquid_cached, Spot, VenueListing)
QUELT_CACHED_METADATA_VARIANT(kucoin_cached, Spot, VenueListings)
QUELT_CACHED_METADATA_VARIANT(kucoin_cached, Futures, VenueListings)
QUELT_CACHED_METADATA_VARIANT(lighter_cached, Spot, VenueListings)
QUELT_CACHED_METADATA_VARIANT(lighter_cached, Futures, VenueListings)
QUELT_CACHED_METADATA_VARIANT(mexc_cached, Spot, VenueListings)
QUELT_CACHED_METADATA_VARIANT(mexc_cached, Futures, VenueListings)
QUELT_CACHED_METADATA_VARIANT(okx_cached, Spot, VenueListings)
QUELT_CACHED_METADATA_VARIANT(okx_cached, Swap, VenueListings)
QUELT_CACHED_METADATA_VARIANT(phemex_cached, Spot, VenueListings)
QUELT_CACHED_METADATA_VARIANT(phemex_cached, Futures, VenueListings)
QUELT_CACHED_METADATA_VARIANT(xt_cached, Spot, VenueListings)
QUELT_CACHED_METADATA_VARIANT(xt_cached, Futures, VenueListings)

#undef QUELT_CACHED_METADATA_VARIANT

struct BitrueCachedMetadata : std::variant<bitrue_cached::Spot, bitrue_cached::Futures> {
    using variant::variant;
};
struct GateCachedMetadata : std::variant<gate_cached::Spot, gate_cached::Futures> {
    using variant::variant;
};
struct HotcoinCachedMetadata : std::variant<hotcoin_cached::Spot, hotcoin_cached::Futures> {
    using variant::variant;
};
struct HyperliquidCachedMetadata : std::variant<hyperliquid_cached::Perp, hyperliquid_cached::Spot> {
    using variant::variant;
};
struct KucoinCachedMetadata : std::variant<kucoin_cached::Spot, kucoin_cached::Futures> {
    using variant::variant;
};
struct LighterCachedMetadata : std::variant<lighter_cached::Spot, lighter_cached::Futures> {
    using variant::variant;
};
struct MexcCachedMetadata : std::variant<mexc_cached::Spot, mexc_cached::Futures> {
    using variant::variant;
};
struct OkxCachedMetadata : std::variant<okx_cached::Spot, okx_cached::Swap> {
    using variant::variant;
};
struct PhemexCachedMetadata : std::variant<phemex_cached::Spot, phemex_cached::Futures> {
    using variant::variant;
};
struct XtCachedMetadata : std::variant<xt_cached::Spot, xt_cached::Futures> {
    using variant::variant;
};

// Stored as a record; its one list may also come as a one-element array.
struct BlofinCachedMetadata {
    VenueListings instruments;
};
BOOST_DESCRIBE_STRUCT(BlofinCachedMetadata, (), (instruments))

struct EdgeXCachedMetadata {
    VenueListing global;
    VenueListings contracts;
    VenueListings coins;
};
BOOST_DESCRIBE_STRUCT(EdgeXCachedMetadata, (), (global, contracts, coins))

// What an adapter may be started with: the one record of its venue.
using CachedMetadata =
    std::variant<BitrueCachedMetadata, BlofinCachedMetadata, EdgeXCachedMetadata, GateCachedMetadata,
                 HotcoinCachedMetadata, HyperliquidCachedMetadata, KucoinCachedMetadata, LighterCachedMetadata,
                 MexcCachedMetadata, OkxCachedMetadata, PhemexCachedMetadata, XtCachedMetadata>;

// Whether the venue's adapter keeps instrument metadata in the cache.
[[nodiscard]] bool has_cached_metadata(types::ExchangeName name);

// Reads `blob` as the venue's record. None for a venue without one and for
// any text that is not that record (not JSON, an unknown variant, a missing
// or repeated field): the adapter then fetches its instruments itself, so
// the reason is not kept.
[[nodiscard]] std::optional<CachedMetadata> read_cached_metadata(types::ExchangeName name, std::string_view blob);

// A cache entry serves a load while it is younger than a day, counted in
// whole seconds; a time stamp ahead of the clock counts as fresh, since the
// clock, not the entry, is what moved.
inline constexpr std::chrono::seconds cache_max_age{86'400};

[[nodiscard]] bool is_cache_fresh(std::chrono::system_clock::time_point fetched_at,
                                  std::chrono::system_clock::time_point now);

}  // namespace quelt_core::exchanges

template <>
struct quelt_core::codec::Codec<quelt_core::exchanges::VenueListing> {
    template <Reader R>
    static DecodeResult<void> read(R& r, quelt_core::exchanges::VenueListing&) {
        return r.skip_value();
    }
};
