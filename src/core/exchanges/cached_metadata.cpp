#include "core/exchanges/cached_metadata.h"

#include "core/codec/json_reader.h"

namespace quelt_core::exchanges {

namespace {

using types::ExchangeName;

template <class Record>
std::optional<CachedMetadata> read_as(std::string_view blob) {
    auto record = codec::from_json<Record>(blob);
    if (!record) return std::nullopt;
    return CachedMetadata{std::move(*record)};
}

}  // namespace

bool has_cached_metadata(ExchangeName name) {
    switch (name) {
        case ExchangeName::Bitrue:
        case ExchangeName::Blofin:
        case ExchangeName::EdgeX:
        case ExchangeName::Gate:
        case ExchangeName::Hotcoin:
        case ExchangeName::Hyperliquid:
        case ExchangeName::Kucoin:
        case ExchangeName::Lighter:
        case ExchangeName::Mexc:
        case ExchangeName::Okx:
        case ExchangeName::Phemex:
        case ExchangeName::Xt: return true;
        default: return false;
    }
}

std::optional<CachedMetadata> read_cached_metadata(ExchangeName name, std::string_view blob) {
    switch (name) {
        case ExchangeName::Bitrue: return read_as<BitrueCachedMetadata>(blob);
        case ExchangeName::Blofin: return read_as<BlofinCachedMetadata>(blob);
        case ExchangeName::EdgeX: return read_as<EdgeXCachedMetadata>(blob);
        case ExchangeName::Gate: return read_as<GateCachedMetadata>(blob);
        case ExchangeName::Hotcoin: return read_as<HotcoinCachedMetadata>(blob);
        case ExchangeName::Hyperliquid: return read_as<HyperliquidCachedMetadata>(blob);
        case ExchangeName::Kucoin: return read_as<KucoinCachedMetadata>(blob);
        case ExchangeName::Lighter: return read_as<LighterCachedMetadata>(blob);
        case ExchangeName::Mexc: return read_as<MexcCachedMetadata>(blob);
        case ExchangeName::Okx: return read_as<OkxCachedMetadata>(blob);
        case ExchangeName::Phemex: return read_as<PhemexCachedMetadata>(blob);
        case ExchangeName::Xt: return read_as<XtCachedMetadata>(blob);
        default: return std::nullopt;
    }
}

bool is_cache_fresh(std::chrono::system_clock::time_point fetched_at, std::chrono::system_clock::time_point now) {
    if (fetched_at >= now) return true;
    // Whole seconds rounded down: 86,399.9 s is still 86,399.
    return std::chrono::floor<std::chrono::seconds>(now - fetched_at) < cache_max_age;
}

}  // namespace quelt_core::exchanges
