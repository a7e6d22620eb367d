// src/core/storage/config/linked_panes.h
#pragma once

// Panes that wait for a linked market: all they keep is the market they
// last showed and, for trading panes, the connection they trade with. An
// order book may be saved without a connection; a recurring-orders pane
// never is, because its schedule belongs to one account.

#include <optional>
#include <string>

#include <boost/describe/class.hpp>

#include "core/exchanges/types/exchange.h"
#include "core/exchanges/types/symbol_pair.h"

namespace quelt_core::storage::config {

struct OrderBookEmptyLinkedPane {
    exchanges::types::Exchange exchange;
    exchanges::types::SymbolPair symbol;
    std::optional<std::string> api_key;

    friend bool operator==(const OrderBookEmptyLinkedPane&, const OrderBookEmptyLinkedPane&) = default;
};
BOOST_DESCRIBE_STRUCT(OrderBookEmptyLinkedPane, (), (exchange, symbol, api_key))

// A YAML null reads as an empty pane, which then fails on its market.
struct EmptyLinkedPaneRules {
    static constexpr bool null_as_empty = true;
};
EmptyLinkedPaneRules codec_rules(const OrderBookEmptyLinkedPane*);

struct RecurringOrdersEmptyLinkedPane {
    exchanges::types::Exchange exchange;
    exchanges::types::SymbolPair pair;
    std::string api_key;

    friend bool operator==(const RecurringOrdersEmptyLinkedPane&, const RecurringOrdersEmptyLinkedPane&) = default;
};
BOOST_DESCRIBE_STRUCT(RecurringOrdersEmptyLinkedPane, (), (exchange, pair, api_key))
EmptyLinkedPaneRules codec_rules(const RecurringOrdersEmptyLinkedPane*);

}  // namespace quelt_core::storage::config
