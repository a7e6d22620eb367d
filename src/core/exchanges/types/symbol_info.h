// src/core/exchanges/types/symbol_info.h
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <boost/describe/class.hpp>

#include "core/exchanges/types/symbol_pair.h"
#include "core/util/decimal.h"

namespace quelt_core::exchanges::types {

// One instrument of a venue as every adapter holds it, whatever the venue's
// own listing looks like. The symbols cache stores lists of it, so a field's
// name is its stored key.
struct SymbolInfo {
    // The venue's own spelling of the instrument ("BTCUSDT").
    std::string symbol;
    SymbolPair pair;
    // The price step, exact.
    util::Decimal price_precision;
    // The size step, exact.
    util::Decimal size_precision;
    util::Decimal contract_size;
    // The smallest order value the venue accepts, when it has one.
    std::optional<util::Decimal> min_notional;
    bool trading = false;

    friend bool operator==(const SymbolInfo&, const SymbolInfo&) = default;
};
BOOST_DESCRIBE_STRUCT(SymbolInfo, (),
                      (symbol, pair, price_precision, size_precision, contract_size, min_notional, trading))

// The symbols cache names the record Symbol in its stored forms.
struct SymbolInfoRules {
    static constexpr std::string_view stored_name = "Symbol";
};
SymbolInfoRules codec_rules(const SymbolInfo*);

}  // namespace quelt_core::exchanges::types
