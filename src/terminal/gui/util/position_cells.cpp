// src/terminal/gui/util/position_cells.cpp
#include "terminal/gui/util/position_cells.h"

#include <algorithm>
#include <cstddef>

#include "core/util/format.h"

namespace quelt_terminal::gui::util {

namespace {

namespace numbers = quelt_core::util;
using quelt_core::storage::config::General;
using quelt_core::storage::config::PositionsColumn;
using quelt_core::util::Decimal;

const Decimal kThousand{1000};
const Decimal kHundred{100};

bool continues_character(char c) { return (static_cast<unsigned char>(c) & 0xC0u) == 0x80u; }

std::string average_price_cell(const app::PositionRow& row, const General& settings) {
    const Decimal price = numbers::round_to_step(row.entry_price, row.symbol.price_precision);
    return numbers::format_compact_small_price(numbers::format_grouped_number(price), settings.compact_table_prices);
}

std::string quantity_cell(const app::PositionRow& row, const General& settings) {
    const Decimal quantity = numbers::round_to_step(row.size.abs(), row.symbol.size_precision);
    if (settings.compact_table_volumes && quantity >= kThousand)
        return numbers::format_compact_amount(quantity, quantity.scale());
    return numbers::format_grouped_number(quantity);
}

std::string quote_quantity_cell(const app::PositionRow& row, const General& settings) {
    return numbers::format_abs_amount(row.entry_price * row.size, settings.compact_table_volumes);
}

}  // namespace

std::string shorten_account_label(std::string_view label, std::uint32_t max_chars) {
    const std::size_t keep = std::max<std::uint32_t>(max_chars, 1);
    std::size_t characters = 0;
    for (std::size_t i = 0; i < label.size(); ++i) {
        if (continues_character(label[i])) continue;
        if (characters == keep) return std::string(label.substr(0, i));
        ++characters;
    }
    return std::string(label);
}

std::string format_open_position_cell(const app::PositionRow& row, PositionsColumn column, const General& settings,
                                      const std::optional<app::PositionPnl>& pnl) {
    switch (column) {
        case PositionsColumn::Exchange: return std::string(quelt_core::exchanges::types::to_string(row.exchange));
        case PositionsColumn::Connection:
            return settings.compact_account_labels
                       ? shorten_account_label(row.connection, settings.account_label_max_chars)
                       : row.connection;
        case PositionsColumn::Symbol: return row.symbol.symbol;
        case PositionsColumn::Side: return row.size > Decimal{} ? "Long" : "Short";
        case PositionsColumn::AvgPrice: return average_price_cell(row, settings);
        case PositionsColumn::Quantity: return quantity_cell(row, settings);
        case PositionsColumn::QuoteQuantity: return quote_quantity_cell(row, settings);
        case PositionsColumn::Percent:
            return pnl ? numbers::format_decimal_grouped(pnl->ratio * kHundred, 2) + "%" : std::string{};
        case PositionsColumn::Pnl: return pnl ? numbers::format_decimal_grouped(pnl->pnl, 2) : std::string{};
        case PositionsColumn::Close: return {};
    }
    return {};
}

}  // namespace quelt_terminal::gui::util
