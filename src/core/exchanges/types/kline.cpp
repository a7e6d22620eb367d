// src/core/exchanges/types/kline.cpp
#include "core/exchanges/types/kline.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <utility>

#include "core/codec/debug_text.h"
#include "core/util/clock.h"

namespace quelt_core::exchanges::types {

namespace {

using namespace std::chrono;
using util::Decimal;

UtcTime close_time_of(UtcTime open_time, TimeFrame frame) {
    const UtcTime next = advance_by_time_frame(open_time, frame);
    return next == min_utc_time ? next : next - milliseconds{1};
}

// Refuses before any bar is made: a zero frame never reaches the update,
// and the least number of bars between the live bar and `at` must stay
// within the bound. Otherwise answers that least number, exact for the
// fixed-length units, so the completed list is allocated once.
std::expected<std::size_t, KlineError> check_rollover(const Kline& live, UtcTime at, TimeFrame frame) {
    if (frame.interval == 0) return std::unexpected(KlineError{KlineError::Kind::ZeroInterval, frame, 0});
    if (at <= live.open_time) return 0;
    const auto elapsed_nanos = static_cast<util::UInt128>(static_cast<util::Int128>(at.time_since_epoch().count()) -
                                                          live.open_time.time_since_epoch().count());
    const auto bars = elapsed_nanos / (static_cast<util::UInt128>(longest_bar_seconds(frame)) * 1'000'000'000);
    if (bars > max_gap_bars + 1)
        return std::unexpected(
            KlineError{KlineError::Kind::GapTooLong, frame,
                       static_cast<std::uint64_t>(std::min<util::UInt128>(bars, std::numeric_limits<std::uint64_t>::max()))});
    return static_cast<std::size_t>(bars);
}

// The bar after `bar`. Its close comes from its own open, never from the
// previous close stepped on: months differ in length, and a close stepped
// from a clamped one would drift a monthly series (January 31 → February
// 28 → March 28).
Kline next_bar(const Kline& bar, TimeFrame frame, Decimal price) {
    Kline next;
    next.open_time = advance_by_time_frame(bar.open_time, frame);
    next.close_time = close_time_of(next.open_time, frame);
    next.open = next.high = next.low = next.close = price;
    return next;
}

KlineError gap_too_long(TimeFrame frame, std::size_t bars) {
    return KlineError{KlineError::Kind::GapTooLong, frame, bars};
}

std::string_view kind_name(KlineError::Kind kind) {
    switch (kind) {
        case KlineError::Kind::ZeroInterval: return "ZeroInterval";
        case KlineError::Kind::GapTooLong: return "GapTooLong";
    }
    return "?";
}

Kline kline_at(std::optional<UtcTime> open_time, UtcTime fallback, TimeFrame frame, Decimal open, Decimal high,
               Decimal low, Decimal close, Decimal volume, Decimal quote_volume) {
    return make_kline(open_time.value_or(fallback), frame, open, high, low, close, volume, quote_volume);
}

UtcTime now() { return time_point_cast<nanoseconds>(util::real_clock().system_now()); }

}  // namespace

std::string KlineError::to_string() const {
    const std::string frame = codec::debug_text(time_frame);
    switch (kind) {
        case Kind::ZeroInterval: return "time frame " + frame + " has interval 0 and cannot step";
        case Kind::GapTooLong:
            return "update lies " + std::to_string(gap_bars) + " bars after the live bar of " + frame +
                   ", more than the " + std::to_string(max_gap_bars) + " a gap is filled with";
    }
    return {};
}

std::string KlineError::debug_string() const {
    return "KlineError { kind: " + std::string(kind_name(kind)) + ", time_frame: " + codec::debug_text(time_frame) +
           ", gap_bars: " + std::to_string(gap_bars) + " }";
}

Kline make_kline(UtcTime open_time, TimeFrame frame, Decimal open, Decimal high, Decimal low, Decimal close,
                 Decimal volume, Decimal quote_volume) {
    return Kline{open_time, close_time_of(open_time, frame), open, high, low, close, volume, quote_volume};
}

std::optional<UtcTime> utc_time_from_unix_seconds(std::int64_t seconds) {
    std::int64_t nanos = 0;
    if (__builtin_mul_overflow(seconds, std::int64_t{1'000'000'000}, &nanos)) return std::nullopt;
    return UtcTime{nanoseconds{nanos}};
}

std::optional<UtcTime> utc_time_from_unix_millis(std::int64_t millis) {
    std::int64_t nanos = 0;
    if (__builtin_mul_overflow(millis, std::int64_t{1'000'000}, &nanos)) return std::nullopt;
    return UtcTime{nanoseconds{nanos}};
}

Kline make_kline_mexc(std::int64_t open_seconds, TimeFrame frame, Decimal open, Decimal high, Decimal low,
                      Decimal close, Decimal volume, Decimal quote_volume) {
    return kline_at(utc_time_from_unix_seconds(open_seconds), UtcTime{}, frame, open, high, low, close, volume,
                    quote_volume);
}

Kline make_kline_blofin(std::int64_t open_millis, TimeFrame frame, Decimal open, Decimal high, Decimal low,
                        Decimal close, Decimal volume, Decimal quote_volume) {
    const auto at = utc_time_from_unix_millis(open_millis);
    return kline_at(at, at ? UtcTime{} : now(), frame, open, high, low, close, volume, quote_volume);
}

Kline make_kline_bitrue(std::int64_t open_millis, TimeFrame frame, Decimal open, Decimal high, Decimal low,
                        Decimal close, Decimal volume, Decimal quote_volume) {
    return make_kline_blofin(open_millis, frame, open, high, low, close, volume, quote_volume);
}

Kline make_kline_alor(std::int64_t open_seconds, TimeFrame frame, Decimal open, Decimal high, Decimal low,
                      Decimal close, Decimal volume, Decimal quote_volume) {
    const auto at = utc_time_from_unix_seconds(open_seconds);
    return kline_at(at, at ? UtcTime{} : now(), frame, open, high, low, close, volume, quote_volume);
}

std::expected<KlineUpdate, KlineError> apply_kline_update(Kline& live, const Kline& update, TimeFrame frame) {
    if (frame.interval == 0) return std::unexpected(KlineError{KlineError::Kind::ZeroInterval, frame, 0});
    if (update.open_time < live.open_time) return KlineUpdate{KlineUpdate::Outdated{}};
    if (update.open_time <= live.close_time) {
        if (update.volume < live.volume) {
            live = update;
            return KlineUpdate{KlineUpdate::Completed{}};
        }
        live.close = update.close;
        live.high = update.high;
        live.low = update.low;
        live.volume = update.volume;
        live.quote_volume = update.quote_volume;
        return KlineUpdate{KlineUpdate::Updated{}};
    }
    const auto least_bars = check_rollover(live, update.open_time, frame);
    if (!least_bars) return std::unexpected(least_bars.error());

    std::vector<Kline> completed;
    completed.reserve(*least_bars);
    Kline current = live;
    while (update.open_time > current.close_time) {
        Kline gap = next_bar(current, frame, live.close);
        // Saturated at the end of time: the gap would never close.
        if (gap.open_time <= current.open_time || completed.size() > max_gap_bars)
            return std::unexpected(gap_too_long(frame, completed.size()));
        completed.push_back(std::move(current));
        current = std::move(gap);
    }
    live = update;
    return KlineUpdate{KlineUpdate::Completed{std::move(completed)}};
}

std::expected<KlineUpdate, KlineError> apply_trade_to_kline(Kline& live, UtcTime time, Decimal price,
                                                            Decimal quantity, TimeFrame frame) {
    if (frame.interval == 0) return std::unexpected(KlineError{KlineError::Kind::ZeroInterval, frame, 0});
    if (time < live.open_time) return KlineUpdate{KlineUpdate::Outdated{}};
    if (time <= live.close_time) {
        live.close = price;
        if (price > live.high)
            live.high = price;
        else if (price < live.low)
            live.low = price;
        return KlineUpdate{KlineUpdate::Updated{}};
    }
    const auto least_bars = check_rollover(live, time, frame);
    if (!least_bars) return std::unexpected(least_bars.error());

    std::vector<Kline> completed;
    completed.reserve(*least_bars);
    Kline current = live;
    for (;;) {
        Kline bar = next_bar(current, frame, price);
        if (bar.open_time <= current.open_time || completed.size() > max_gap_bars)
            return std::unexpected(gap_too_long(frame, completed.size()));
        completed.push_back(std::move(current));
        current = std::move(bar);
        if (time <= current.close_time) break;
        // Flat at the trade's price, with no volume: nothing traded in it.
    }
    current.volume = quantity;
    current.quote_volume = price * quantity;
    live = std::move(current);
    return KlineUpdate{KlineUpdate::Completed{std::move(completed)}};
}

void order_klines_by_open_time(std::vector<Kline>& klines) {
    std::stable_sort(klines.begin(), klines.end(),
                     [](const Kline& a, const Kline& b) { return a.open_time < b.open_time; });
    // Of a run sharing one open time the last stands: move it to the run's
    // front, then drop the rest of the run.
    auto out = klines.begin();
    for (auto it = klines.begin(); it != klines.end();) {
        auto run_end = std::find_if(it, klines.end(), [&](const Kline& k) { return k.open_time != it->open_time; });
        *out++ = std::move(*(run_end - 1));
        it = run_end;
    }
    klines.erase(out, klines.end());
}

}  // namespace quelt_core::exchanges::types
