#include "terminal/gui/util/position_cells.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace {

using quelt_core::storage::config::General;
using quelt_core::storage::config::PositionsColumn;
using quelt_core::util::Decimal;
using quelt_terminal::gui::app::PositionPnl;
using quelt_terminal::gui::app::PositionRow;
namespace cells = quelt_terminal::gui::util;

Decimal dec(std::string_view text) {
    const auto parsed = Decimal::parse(text);
    EXPECT_TRUE(parsed.has_value()) << text;
    return parsed.value_or(Decimal{});
}

// One position and the settings it is shown with; every case changes only
// what its column reads.
struct CellCase {
    std::string_view name;
    PositionsColumn column;
    std::string_view expected;
    std::string_view entry_price = "100";
    std::string_view size = "1";
    std::string_view price_step = "0.01";
    std::string_view size_step = "0.001";
    std::string_view connection = "Main account";
    // Short labels, compact prices and compact volumes together.
    bool compact = true;
    std::uint32_t label_chars = 4;
    // Empty: the positions logic could not price the position.
    std::string_view pnl = "";
    std::string_view ratio = "";
};

const CellCase cell_cases[] = {
    {.name = "exchange_display_name", .column = PositionsColumn::Exchange, .expected = "Binance"},
    {.name = "symbol", .column = PositionsColumn::Symbol, .expected = "BTCUSDT"},
    {.name = "short_label", .column = PositionsColumn::Connection, .expected = "Main"},
    {.name = "full_label", .column = PositionsColumn::Connection, .expected = "Main account", .compact = false},
    {.name = "short_label_cut_between_characters", .column = PositionsColumn::Connection, .expected = "Осн",
     .connection = "Основной", .label_chars = 3},
    {.name = "label_within_limit_whole", .column = PositionsColumn::Connection, .expected = "Main account",
     .label_chars = 40},
    {.name = "label_length_zero_keeps_one", .column = PositionsColumn::Connection, .expected = "M",
     .label_chars = 0},
    {.name = "positive_size_long", .column = PositionsColumn::Side, .expected = "Long", .size = "0.001"},
    {.name = "zero_size_short", .column = PositionsColumn::Side, .expected = "Short", .size = "0"},
    {.name = "negative_size_short", .column = PositionsColumn::Side, .expected = "Short", .size = "-2"},
    {.name = "price_at_step", .column = PositionsColumn::AvgPrice, .expected = "12 345.68",
     .entry_price = "12345.6789"},
    {.name = "price_tie_to_even_multiple", .column = PositionsColumn::AvgPrice, .expected = "10.0",
     .entry_price = "10.25", .price_step = "0.5"},
    {.name = "price_zero_step_own_places", .column = PositionsColumn::AvgPrice, .expected = "1 234.56789",
     .entry_price = "1234.56789", .price_step = "0"},
    {.name = "tiny_price_compact", .column = PositionsColumn::AvgPrice, .expected = "(4)1234",
     .entry_price = "0.000012341", .price_step = "0.00000001"},
    {.name = "tiny_price_plain", .column = PositionsColumn::AvgPrice, .expected = "0.00001234",
     .entry_price = "0.000012341", .price_step = "0.00000001", .compact = false},
    {.name = "quantity_magnitude_at_step", .column = PositionsColumn::Quantity, .expected = "0.123",
     .size = "-0.123456"},
    {.name = "quantity_tie_to_even_multiple", .column = PositionsColumn::Quantity, .expected = "0.002",
     .size = "0.0025"},
    {.name = "quantity_compact", .column = PositionsColumn::Quantity, .expected = "1.2K", .size = "-1234.5",
     .size_step = "0.1"},
    {.name = "quantity_plain", .column = PositionsColumn::Quantity, .expected = "1 234.5", .size = "-1234.5",
     .size_step = "0.1", .compact = false},
    {.name = "quantity_reaching_thousand_at_step_compact", .column = PositionsColumn::Quantity, .expected = "1.0K",
     .size = "999.96", .size_step = "0.1"},
    {.name = "value_compact", .column = PositionsColumn::QuoteQuantity, .expected = "10K", .entry_price = "20000",
     .size = "-0.5"},
    {.name = "value_plain", .column = PositionsColumn::QuoteQuantity, .expected = "10 000.00",
     .entry_price = "20000", .size = "-0.5", .compact = false},
    {.name = "small_value_two_places", .column = PositionsColumn::QuoteQuantity, .expected = "7.50",
     .entry_price = "2.5", .size = "3"},
    {.name = "value_uses_unrounded_price", .column = PositionsColumn::QuoteQuantity, .expected = "10.06",
     .entry_price = "10.055", .size = "1", .price_step = "0.1"},
    {.name = "percent", .column = PositionsColumn::Percent, .expected = "1.23%", .pnl = "5", .ratio = "0.012345"},
    {.name = "negative_percent_grouped", .column = PositionsColumn::Percent, .expected = "-1 250.00%", .pnl = "-5",
     .ratio = "-12.5"},
    {.name = "percent_unknown", .column = PositionsColumn::Percent, .expected = ""},
    {.name = "pnl", .column = PositionsColumn::Pnl, .expected = "-1 234.57", .pnl = "-1234.565", .ratio = "0"},
    {.name = "pnl_unknown", .column = PositionsColumn::Pnl, .expected = ""},
    {.name = "close_always_empty", .column = PositionsColumn::Close, .expected = "", .pnl = "1", .ratio = "1"},
};

class OpenPositionCell : public ::testing::TestWithParam<CellCase> {};

TEST_P(OpenPositionCell, MatchesTable) {
    const auto& c = GetParam();
    PositionRow row;
    row.symbol.symbol = "BTCUSDT";
    row.symbol.price_precision = dec(c.price_step);
    row.symbol.size_precision = dec(c.size_step);
    row.exchange = quelt_core::exchanges::types::ExchangeName::Binance;
    row.connection = std::string(c.connection);
    row.entry_price = dec(c.entry_price);
    row.size = dec(c.size);

    General settings;
    settings.compact_account_labels = c.compact;
    settings.compact_table_prices = c.compact;
    settings.compact_table_volumes = c.compact;
    settings.account_label_max_chars = c.label_chars;

    std::optional<PositionPnl> pnl;
    if (!c.pnl.empty()) pnl = PositionPnl{dec(c.pnl), dec(c.ratio)};

    EXPECT_EQ(cells::format_open_position_cell(row, c.column, settings, pnl), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Positions, OpenPositionCell, ::testing::ValuesIn(cell_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
