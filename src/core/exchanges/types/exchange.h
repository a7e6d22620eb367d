// src/core/exchanges/types/exchange.h
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include <boost/describe/class.hpp>
#include <boost/describe/enum.hpp>

#include "core/codec/reader.h"
#include "core/codec/record.h"

namespace quelt_core::exchanges::types {

// The venues. The position of a variant is its identity in every map and
// cache, so variants are only ever appended; stored files name them by the
// variant name, exactly as spelled here. Bitmart, Polymarket and Reya are
// valid names that no adapter serves.
enum class ExchangeName : std::uint8_t {
    Alor,
    Aster,
    Binance,
    BingX,
    Bitget,
    Bitmart,
    Bitrue,
    Bitunix,
    Blofin,
    Bybit,
    Coinex,
    EdgeX,
    Gate,
    Hotcoin,
    Hyperliquid,
    Kucoin,
    Lighter,
    Mexc,
    Okx,
    Phemex,
    Polymarket,
    Reya,
    Toobit,
    Xpbee,
    Xt,
};
BOOST_DESCRIBE_ENUM(ExchangeName, Alor, Aster, Binance, BingX, Bitget, Bitmart, Bitrue, Bitunix, Blofin, Bybit,
                    Coinex, EdgeX, Gate, Hotcoin, Hyperliquid, Kucoin, Lighter, Mexc, Okx, Phemex, Polymarket, Reya,
                    Toobit, Xpbee, Xt)

// The kind of market on a venue: crypto venues have Spot and Futures, the
// Forex broker registers under Forex and the Moscow Exchange broker under
// Moex.
enum class MarketType : std::uint8_t { Spot, Futures, Forex, Moex };
BOOST_DESCRIBE_ENUM(MarketType, Spot, Futures, Forex, Moex)

inline constexpr std::size_t exchange_name_count = 25;
inline constexpr std::size_t market_type_count = 4;

// Every venue and every market in index order.
extern const std::array<ExchangeName, exchange_name_count> all_exchange_names;
extern const std::array<MarketType, market_type_count> all_market_types;

// The stored name, which is also the display name.
[[nodiscard]] std::string_view to_string(ExchangeName name);
[[nodiscard]] std::string_view to_string(MarketType market);

// Exact and case-sensitive: "binance", "OKX" or "Okx " name nothing.
[[nodiscard]] std::optional<ExchangeName> parse_exchange_name(std::string_view text);
[[nodiscard]] std::optional<MarketType> parse_market_type(std::string_view text);

// The key of every per-venue map, cache, ledger and chart session.
struct Exchange {
    ExchangeName name = ExchangeName::Alor;
    MarketType market_type = MarketType::Spot;

    friend bool operator==(const Exchange&, const Exchange&) = default;
};
BOOST_DESCRIBE_STRUCT(Exchange, (), (name, market_type))

namespace exchange_detail {

// Venue and market names are read from names only; a number, a boolean, a
// list or a mapping is the wrong kind of value, whichever encoding it came
// in. MessagePack alone may carry a venue as its variant index.
template <class E, bool msgpack_index>
struct NameOnlyCodec {
    template <codec::Reader R>
    static codec::DecodeResult<void> read(R& r, E& out) {
        auto kind = r.peek_kind();
        if (!kind) return std::unexpected(std::move(kind.error()));
        switch (*kind) {
            case codec::ValueKind::integer:
                if (msgpack_index && R::encoding == codec::Encoding::msgpack) break;
                [[fallthrough]];
            case codec::ValueKind::floating:
            case codec::ValueKind::boolean:
            case codec::ValueKind::sequence:
            case codec::ValueKind::map:
                return std::unexpected(wrong_kind(r, *kind, codec::expect::enumeration(codec::type_name<E>())));
            default: break;
        }
        auto read = codec::generic_read(r, out);
        // A venue or market is named, never identified by some other kind
        // of value, so the error says which names it wanted.
        if (!read && read.error().kind == codec::DecodeError::Kind::invalid_type &&
            read.error().expected == codec::expect::variant_identifier)
            read.error().expected = codec::expect::enumeration(codec::type_name<E>());
        return read;
    }

    // Consumes the value so that the error carries what was found and
    // where, in the reader's own wording.
    template <codec::Reader R>
    static codec::DecodeError wrong_kind(R& r, codec::ValueKind kind, const std::string& expected) {
        using codec::DecodeError;
        using codec::Found;
        const auto refuse = [&](Found found) { return r.locate(DecodeError::invalid_type(std::move(found), expected)); };
        switch (kind) {
            case codec::ValueKind::integer: {
                auto v = r.read_i64(expected);
                if (!v) return r.locate(DecodeError::invalid_type(std::move(v.error().found), expected));
                return refuse(*v < 0 ? Found::signed_integer(*v) : Found::unsigned_integer(static_cast<std::uint64_t>(*v)));
            }
            case codec::ValueKind::floating: {
                auto v = r.read_f64(expected);
                if (!v) return std::move(v.error());
                return refuse(Found::floating(*v));
            }
            case codec::ValueKind::boolean: {
                auto v = r.read_bool();
                if (!v) return std::move(v.error());
                return refuse(Found::boolean(*v));
            }
            default: {
                const auto found = Found::of(kind == codec::ValueKind::map ? Found::Kind::map : Found::Kind::sequence);
                if (auto s = r.skip_value(); !s) return std::move(s.error());
                return refuse(found);
            }
        }
    }
};

}  // namespace exchange_detail

}  // namespace quelt_core::exchanges::types

template <>
struct quelt_core::codec::Codec<quelt_core::exchanges::types::ExchangeName>
    : quelt_core::exchanges::types::exchange_detail::NameOnlyCodec<quelt_core::exchanges::types::ExchangeName, true> {};

template <>
struct quelt_core::codec::Codec<quelt_core::exchanges::types::MarketType>
    : quelt_core::exchanges::types::exchange_detail::NameOnlyCodec<quelt_core::exchanges::types::MarketType, false> {};

template <>
struct std::hash<quelt_core::exchanges::types::Exchange> {
    std::size_t operator()(const quelt_core::exchanges::types::Exchange& e) const noexcept {
        return (static_cast<std::size_t>(e.name) << 8) | static_cast<std::size_t>(e.market_type);
    }
};
