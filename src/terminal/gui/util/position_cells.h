// src/terminal/gui/util/position_cells.h
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/storage/config/general.h"
#include "core/storage/config/tables.h"
#include "terminal/gui/app/account_rows.h"

namespace quelt_terminal::gui::util {

// The text of one cell of the open-positions table. The general settings
// choose the short account label and the compact price and volume forms;
// `pnl` is what the positions logic worked out for the row, and the Percent
// and PnL cells stay empty without it. Prices and quantities are shown at the
// instrument's steps, so a venue's float noise never reaches the table.
[[nodiscard]] std::string format_open_position_cell(const app::PositionRow& row,
                                                    quelt_core::storage::config::PositionsColumn column,
                                                    const quelt_core::storage::config::General& settings,
                                                    const std::optional<app::PositionPnl>& pnl);

// The first `max_chars` characters of an account label (at least one), cut
// between UTF-8 characters, never inside one.
[[nodiscard]] std::string shorten_account_label(std::string_view label, std::uint32_t max_chars);

}  // namespace quelt_terminal::gui::util
