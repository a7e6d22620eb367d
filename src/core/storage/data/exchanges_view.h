// src/core/storage/data/exchanges_view.h
#pragma once

// What the user chose per venue rather than per pane, kept between runs in
// "state/exchanges.ron": the venue and market picked last, the global
// quote-asset flag, and per venue and market the default connection, the
// quote-asset filter and a scale per symbol. A venue without an entry has
// none of these; readers treat a missing entry, symbol or optional alike.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include <boost/describe/class.hpp>

#include "core/codec/record_codec.h"
#include "core/exchanges/types/exchange.h"
#include "core/storage/io.h"

namespace quelt_core::storage::data {

inline constexpr std::string_view exchanges_view_path = "state/exchanges.ron";
inline constexpr std::string_view exchanges_view_label = "Exchanges state";

// Saving the same state twice gives the same bytes.
struct ExchangeOrder {
    bool operator()(const exchanges::types::Exchange& a, const exchanges::types::Exchange& b) const {
        return std::tie(a.name, a.market_type) < std::tie(b.name, b.market_type);
    }
};

struct MarketViewState {
    std::uint64_t scale = 0;

    friend bool operator==(const MarketViewState&, const MarketViewState&) = default;
};
BOOST_DESCRIBE_STRUCT(MarketViewState, (), (scale))
struct MarketViewStateRules {
    static constexpr std::string_view stored_name = "Market";
};
MarketViewStateRules codec_rules(const MarketViewState*);

// `default_connection` is a saved connection's API key; it counts only
// while that connection exists, is enabled and trades this market.
struct ExchangeViewState {
    std::optional<std::string> default_connection;
    std::optional<std::string> quote_asset_filter;
    std::map<std::string, MarketViewState> symbols;

    friend bool operator==(const ExchangeViewState&, const ExchangeViewState&) = default;
};
BOOST_DESCRIBE_STRUCT(ExchangeViewState, (), (default_connection, quote_asset_filter, symbols))
struct ExchangeViewStateRules {
    static constexpr std::string_view stored_name = "Exchange";
};
ExchangeViewStateRules codec_rules(const ExchangeViewState*);

// The entry of one venue and market.
using ExchangeViewEntry = ExchangeViewState;

struct ExchangesViewState {
    std::optional<exchanges::types::Exchange> default_exchange;
    bool hide_quote_assets = false;
    std::map<exchanges::types::Exchange, ExchangeViewState, ExchangeOrder> exchanges;

    friend bool operator==(const ExchangesViewState&, const ExchangesViewState&) = default;
};
BOOST_DESCRIBE_STRUCT(ExchangesViewState, (), (default_exchange, hide_quote_assets, exchanges))
struct ExchangesViewStateRules {
    static constexpr std::string_view stored_name = "Exchanges";
    static constexpr std::array keys{std::string_view{"default"}, std::string_view{"hide_quote_assets"},
                                     std::string_view{"exchanges"}};
};
ExchangesViewStateRules codec_rules(const ExchangesViewState*);

// The record of a first start: an empty entry for every venue and market
// an adapter serves, no selection, the flag off.
[[nodiscard]] ExchangesViewState default_exchanges_view_state();

// The stored record or why it could not be had; logs nothing and applies
// no default.
[[nodiscard]] StorageResult<ExchangesViewState> load_exchanges_view_state();
[[nodiscard]] StorageResult<void> save_exchanges_view_state(const ExchangesViewState& state);

}  // namespace quelt_core::storage::data

QUELT_DECLARE_RECORD_CODEC(quelt_core::storage::data::ExchangesViewState, ron)
