// src/terminal/gui/app/account_rows.h
#pragma once

#include <string>

#include "core/exchanges/types/exchange.h"
#include "core/exchanges/types/symbol_info.h"
#include "core/util/decimal.h"

namespace quelt_terminal::gui::app {

// One open position of one account, as the account tables show it. The
// venue's record is copied out of the adapter's account state so that the
// interface never holds that state's lock while it draws.
struct PositionRow {
    // The instrument: the venue's symbol text and the price and size steps
    // that the shown price and quantity are rounded to.
    quelt_core::exchanges::types::SymbolInfo symbol;
    quelt_core::exchanges::types::ExchangeName exchange = quelt_core::exchanges::types::ExchangeName::Alor;
    // The connection's name: the account label.
    std::string connection;
    // The average entry price.
    quelt_core::util::Decimal entry_price;
    // Positive for a long position, negative for a short one.
    quelt_core::util::Decimal size;

    friend bool operator==(const PositionRow&, const PositionRow&) = default;
};

// A position's profit and loss in money and its return as a ratio (0.0125
// for 1.25 %). The positions logic works it out from the venue's figures and
// the current prices; a position it cannot price has none.
struct PositionPnl {
    quelt_core::util::Decimal pnl;
    quelt_core::util::Decimal ratio;

    friend bool operator==(const PositionPnl&, const PositionPnl&) = default;
};

}  // namespace quelt_terminal::gui::app
