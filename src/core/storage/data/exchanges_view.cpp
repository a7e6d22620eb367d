// src/core/storage/data/exchanges_view.cpp
#include "core/storage/data/exchanges_view.h"

#include <span>

namespace quelt_core::storage::data {

namespace {

using exchanges::types::ExchangeName;
using exchanges::types::MarketType;

// The markets each venue's adapter serves. Bitmart, Polymarket and Reya
// have no adapter, so no entry.
std::span<const MarketType> served_markets(ExchangeName name) {
    static constexpr std::array<MarketType, 2> crypto{MarketType::Spot, MarketType::Futures};
    static constexpr std::array<MarketType, 1> futures{MarketType::Futures};
    static constexpr std::array<MarketType, 1> forex{MarketType::Forex};
    static constexpr std::array<MarketType, 1> moex{MarketType::Moex};
    switch (name) {
        case ExchangeName::Alor: return moex;
        case ExchangeName::Xpbee: return forex;
        case ExchangeName::Bitunix:
        case ExchangeName::Blofin:
        case ExchangeName::EdgeX: return futures;
        case ExchangeName::Bitmart:
        case ExchangeName::Polymarket:
        case ExchangeName::Reya: return {};
        default: return crypto;
    }
}

}  // namespace

ExchangesViewState default_exchanges_view_state() {
    ExchangesViewState state;
    for (const auto name : exchanges::types::all_exchange_names)
        for (const auto market : served_markets(name))
            state.exchanges.emplace(exchanges::types::Exchange{name, market}, ExchangeViewState{});
    return state;
}

StorageResult<ExchangesViewState> load_exchanges_view_state() {
    return read_record<ExchangesViewState>(exchanges_view_path);
}

StorageResult<void> save_exchanges_view_state(const ExchangesViewState& state) {
    return save_record(exchanges_view_path, state);
}

}  // namespace quelt_core::storage::data
