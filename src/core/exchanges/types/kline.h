// src/core/exchanges/types/kline.h
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/exchanges/types/time_frame.h"
#include "core/util/decimal.h"

namespace quelt_core::exchanges::types {

// The unified candle every venue's klines, trades and history pages become.
struct Kline {
    UtcTime open_time{};
    // The last instant of the bar: the open time advanced by one time frame,
    // minus one millisecond.
    UtcTime close_time{};
    util::Decimal open;
    util::Decimal high;
    util::Decimal low;
    util::Decimal close;
    util::Decimal volume;        // base units
    util::Decimal quote_volume;  // quote units: the sum of price times quantity

    friend bool operator==(const Kline&, const Kline&) = default;
};

// What merging one kline message or trade into a live bar did.
struct KlineUpdate {
    // The live bar changed in place; no bar was completed.
    struct Updated {};
    // The update lies before the live bar; nothing changed.
    struct Outdated {};
    // The live bar was replaced; `bars` are the ones now finished, oldest
    // first (possibly none).
    struct Completed {
        std::vector<Kline> bars;
    };

    std::variant<Updated, Outdated, Completed> kind;
};

// The most flat bars one update may fill a gap with: more than a day of
// one-second bars. A venue time stamp beyond it is taken for garbage, and
// looping over it would stall the stream and exhaust memory.
inline constexpr std::uint64_t max_gap_bars = 100'000;

// Why a merge refused an update; the live bar is left as it was.
struct KlineError {
    enum class Kind : std::uint8_t {
        ZeroInterval,  // a time frame of zero length never reaches the update
        GapTooLong,    // the update lies more than max_gap_bars bars ahead
    };

    Kind kind = Kind::ZeroInterval;
    TimeFrame time_frame;
    std::uint64_t gap_bars = 0;  // GapTooLong: at least this many bars

    std::string to_string() const;     // Display text
    std::string debug_string() const;  // Debug text
};

// A kline of `frame` opening at `open_time`, its close time filled in.
[[nodiscard]] Kline make_kline(UtcTime open_time, TimeFrame frame, util::Decimal open, util::Decimal high,
                               util::Decimal low, util::Decimal close, util::Decimal volume,
                               util::Decimal quote_volume);

// A venue's epoch number as a date-time; none when the number lies outside
// the date-time's range.
[[nodiscard]] std::optional<UtcTime> utc_time_from_unix_seconds(std::int64_t seconds);
[[nodiscard]] std::optional<UtcTime> utc_time_from_unix_millis(std::int64_t millis);

// Venue klines whose open time comes as a number. A number that is no valid
// date-time opens the bar at the Unix epoch (MEXC) or now (the others).
[[nodiscard]] Kline make_kline_mexc(std::int64_t open_seconds, TimeFrame frame, util::Decimal open,
                                    util::Decimal high, util::Decimal low, util::Decimal close,
                                    util::Decimal volume, util::Decimal quote_volume);
[[nodiscard]] Kline make_kline_blofin(std::int64_t open_millis, TimeFrame frame, util::Decimal open,
                                      util::Decimal high, util::Decimal low, util::Decimal close,
                                      util::Decimal volume, util::Decimal quote_volume);
[[nodiscard]] Kline make_kline_bitrue(std::int64_t open_millis, TimeFrame frame, util::Decimal open,
                                      util::Decimal high, util::Decimal low, util::Decimal close,
                                      util::Decimal volume, util::Decimal quote_volume);
[[nodiscard]] Kline make_kline_alor(std::int64_t open_seconds, TimeFrame frame, util::Decimal open,
                                    util::Decimal high, util::Decimal low, util::Decimal close,
                                    util::Decimal volume, util::Decimal quote_volume);

// Merges a kline message into the live bar. A later message for the same
// bar with at least its volume refreshes close, high, low and volumes; one
// with less volume replaces the bar (the venue restated it). A message
// after the bar completes it, fills the time between with flat bars at the
// old close and becomes the live bar.
[[nodiscard]] std::expected<KlineUpdate, KlineError> apply_kline_update(Kline& live, const Kline& update,
                                                                        TimeFrame frame);

// Merges one public trade into the live bar. Inside the bar it moves close,
// high and low and leaves the volumes to the venue's kline messages; after
// the bar it opens new bars at the trade's price, the one holding the trade
// carrying its volume, the ones in between flat with no volume.
[[nodiscard]] std::expected<KlineUpdate, KlineError> apply_trade_to_kline(Kline& live, UtcTime time,
                                                                          util::Decimal price, util::Decimal quantity,
                                                                          TimeFrame frame);

// A REST page in ascending open-time order; of klines sharing an open time
// the later one in the page wins.
void order_klines_by_open_time(std::vector<Kline>& klines);

}  // namespace quelt_core::exchanges::types
