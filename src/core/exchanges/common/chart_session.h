// src/core/exchanges/common/chart_session.h
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <boost/describe/enum.hpp>

#include "core/exchanges/types/chart_series.h"
#include "core/exchanges/types/kline.h"
#include "core/exchanges/types/symbol_info.h"
#include "core/exchanges/types/time_frame.h"
#include "core/exchanges/types/ws/stream_handles.h"
#include "core/util/decimal.h"

namespace quelt_core::exchanges::common {

// Which chart of a pane a session feeds: the pane's own, or the second
// instrument of a spread chart.
enum class ChartSlot : std::uint8_t { Primary = 0, Secondary = 1 };
BOOST_DESCRIBE_ENUM(ChartSlot, Primary, Secondary)

[[nodiscard]] std::string_view chart_slot_name(ChartSlot slot);

// The pane's UUID, as its 16 bytes.
using PaneId = std::array<std::uint8_t, 16>;

// One chart of one pane. The instance number changes when the pane's chart
// content is rebuilt, so a late unsubscribe from the old content cannot stop
// the session of the new one.
struct ChartKey {
    PaneId pane_id{};
    std::uint64_t instance = 0;
    ChartSlot slot = ChartSlot::Primary;

    friend bool operator==(const ChartKey&, const ChartKey&) = default;
};

// What a chart session's stream fills and its pane draws.
struct ChartState {
    // Its `symbol` names the state: a reseed carries history over only
    // between states of the same symbol and time frame.
    types::SymbolInfo symbol_info;
    types::TimeFrame time_frame;
    types::ChartSeries series;
};

// The shared cells of one chart session. Under the supervisor's names:
// `state_changed` is the session's series_reset (raised whenever a freshly
// built state is installed), `data_changed` its series_changed (raised after
// every change the stream applies), `slot` its state cell (Live: stream
// updates apply; Retired after a failed connection: updates skip it until
// the next reseed), and `attempts` counts connection attempts.
using ChartSessionHandles = types::ws::StreamHandles<ChartState>;

// series_reset raised, attempts 0, series_changed lowered, no state.
[[nodiscard]] ChartSessionHandles new_chart_session_handles();

// Why no chart state could be built from a kline list.
struct ChartBuildError {
    enum class Kind : std::uint8_t {
        EmptyKlines,  // "klines is empty"
    };

    Kind kind = Kind::EmptyKlines;

    std::string to_string() const;     // Display text
    std::string debug_string() const;  // Debug text
};

// The error a chart stream ends a connection with when its initial build
// failed; the supervisor then reconnects it.
struct ChartInitialBuildError {
    ChartBuildError source;

    std::string to_string() const;     // Display text
    std::string debug_string() const;  // Debug text
};

[[nodiscard]] ChartInitialBuildError chart_initial_build_error(ChartBuildError error);

// A state from a venue's REST history in time order: the last kline is the
// live bar, the others the history.
[[nodiscard]] std::expected<ChartState, ChartBuildError> build_chart_series_from_klines(
    std::vector<types::Kline> klines, types::SymbolInfo symbol_info, types::TimeFrame time_frame);

// Installs a freshly built state as Live. When the cell held a state of the
// same symbol and time frame (a reconnect), its history carries over, so the
// pane keeps the bars it had beyond the fresh REST page. Raises
// series_changed, then series_reset, each with a wake of the interface.
void reseed_shared_chart_series(const ChartSessionHandles& handles, ChartState fresh);

// A venue kline message; its close time follows from the session's time
// frame, so the venue gives only the open time.
struct ChartKlineMessage {
    types::UtcTime open_time{};
    util::Decimal open;
    util::Decimal high;
    util::Decimal low;
    util::Decimal close;
    util::Decimal volume;
    util::Decimal quote_volume;
};

// A venue trade that moves the live bar.
struct ChartTradeMessage {
    types::UtcTime time{};
    util::Decimal price;
    util::Decimal quantity;
};

using ChartStreamItem = std::variant<ChartKlineMessage, ChartTradeMessage>;

// Applies what one stream message brings, in arrival order, under the
// state cell's lock, and raises series_changed with a wake before releasing
// it. A message that arrives before the first build, or while the state is
// retired after a failed connection, is dropped: false. An update the merge
// refuses (a garbage time stamp) is skipped and logged; the rest still apply.
bool apply_chart_stream_batch(const ChartSessionHandles& handles, std::span<const ChartStreamItem> items);

}  // namespace quelt_core::exchanges::common
