#include <chrono>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "core/exchanges/types/kline.h"

namespace kline_test {

using namespace quelt_core::exchanges::types;
using namespace std::chrono;
using quelt_core::util::Decimal;

Decimal dec(std::string_view s) { return Decimal::parse(s).value(); }

UtcTime at(int y, unsigned m, unsigned d, int h = 0, int mi = 0, int s = 0) {
    return UtcTime{sys_days{year{y} / month{m} / day{d}}} + hours{h} + minutes{mi} + seconds{s};
}

constexpr TimeFrame one_minute{TimeUnit::Minute, 1};
constexpr TimeFrame one_month{TimeUnit::Month, 1};

Kline bar(UtcTime open, TimeFrame frame, std::string_view o, std::string_view h, std::string_view l,
          std::string_view c, std::string_view v, std::string_view qv = "0") {
    return make_kline(open, frame, dec(o), dec(h), dec(l), dec(c), dec(v), dec(qv));
}

const std::vector<Kline>& completed_bars(const KlineUpdate& u) {
    static const std::vector<Kline> none;
    const auto* c = std::get_if<KlineUpdate::Completed>(&u.kind);
    return c ? c->bars : none;
}

struct CloseCase {
    std::string_view name;
    UtcTime open;
    TimeFrame frame;
    UtcTime close;
};

const CloseCase close_cases[] = {
    {"one_minute", at(2024, 5, 1, 12), one_minute, at(2024, 5, 1, 12, 0, 59) + milliseconds{999}},
    {"one_hour_at_23", at(2024, 5, 1, 23), {TimeUnit::Hour, 1}, at(2024, 5, 1, 23, 59, 59) + milliseconds{999}},
    {"one_month_from_january", at(2023, 1, 1), one_month, at(2023, 1, 31, 23, 59, 59) + milliseconds{999}},
    {"one_month_from_february_leap", at(2024, 2, 1), one_month, at(2024, 2, 29, 23, 59, 59) + milliseconds{999}},
    {"one_week", at(2024, 1, 1), {TimeUnit::Week, 1}, at(2024, 1, 7, 23, 59, 59) + milliseconds{999}},
};

class MakeKline : public ::testing::TestWithParam<CloseCase> {};

TEST_P(MakeKline, CloseIsOneFrameLaterLessAMillisecond) {
    const auto& c = GetParam();
    const Kline k = make_kline(c.open, c.frame, dec("1"), dec("2"), dec("0.5"), dec("1.5"), dec("10"), dec("15"));
    EXPECT_EQ(k.open_time, c.open);
    EXPECT_EQ(k.close_time, c.close);
    EXPECT_EQ(k.high.to_string(), "2");
    EXPECT_EQ(k.quote_volume.to_string(), "15");
}

INSTANTIATE_TEST_SUITE_P(Frames, MakeKline, ::testing::ValuesIn(close_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(VenueKlines, NumbersOutsideTheDateRangeFallBack) {
    const auto one = dec("1");
    const auto valid = at(2023, 11, 14, 22, 13, 20);  // 1700000000 s
    EXPECT_EQ(make_kline_mexc(1'700'000'000, one_minute, one, one, one, one, one, one).open_time, valid);
    EXPECT_EQ(make_kline_alor(1'700'000'000, one_minute, one, one, one, one, one, one).open_time, valid);
    EXPECT_EQ(make_kline_blofin(1'700'000'000'000, one_minute, one, one, one, one, one, one).open_time, valid);
    EXPECT_EQ(make_kline_bitrue(1'700'000'000'000, one_minute, one, one, one, one, one, one).open_time, valid);

    constexpr auto huge = std::numeric_limits<std::int64_t>::max();
    EXPECT_EQ(make_kline_mexc(huge, one_minute, one, one, one, one, one, one).open_time, UtcTime{});
    const auto before = system_clock::now();
    const auto blofin = make_kline_blofin(huge, one_minute, one, one, one, one, one, one).open_time;
    const auto alor = make_kline_alor(-huge, one_minute, one, one, one, one, one, one).open_time;
    const auto after = system_clock::now();
    for (const auto t : {blofin, alor}) {
        EXPECT_GE(t, before);
        EXPECT_LE(t, after);
    }
}

// A one-minute live bar at 10:00: open 100, high 110, low 90, close 105,
// volume 10.
class KlineMerge : public ::testing::Test {
protected:
    Kline live = bar(at(2024, 5, 1, 10), one_minute, "100", "110", "90", "105", "10", "1000");
    const Kline before = live;
};

TEST_F(KlineMerge, SameBarWithMoreVolumeKeepsOpenAndTimes) {
    const Kline update = bar(at(2024, 5, 1, 10), one_minute, "101", "112", "89", "111", "12", "1300");
    const auto r = apply_kline_update(live, update, one_minute);
    ASSERT_TRUE(r);
    EXPECT_TRUE(std::holds_alternative<KlineUpdate::Updated>(r->kind));
    EXPECT_EQ(live.open, dec("100"));
    EXPECT_EQ(live.open_time, before.open_time);
    EXPECT_EQ(live.close_time, before.close_time);
    EXPECT_EQ(live.high, dec("112"));
    EXPECT_EQ(live.low, dec("89"));
    EXPECT_EQ(live.close, dec("111"));
    EXPECT_EQ(live.volume, dec("12"));
    EXPECT_EQ(live.quote_volume, dec("1300"));
}

TEST_F(KlineMerge, SameBarWithLessVolumeReplacesIt) {
    const Kline update = bar(at(2024, 5, 1, 10, 0, 30), one_minute, "99", "99", "99", "99", "4", "396");
    const auto r = apply_kline_update(live, update, one_minute);
    ASSERT_TRUE(r);
    ASSERT_TRUE(std::holds_alternative<KlineUpdate::Completed>(r->kind));
    EXPECT_TRUE(completed_bars(*r).empty());
    EXPECT_EQ(live, update);
}

TEST_F(KlineMerge, UpdateThreeFramesLaterFillsTwoFlatBarsAtTheOldClose) {
    const Kline update = bar(at(2024, 5, 1, 10, 3), one_minute, "120", "121", "119", "120", "3", "360");
    const auto r = apply_kline_update(live, update, one_minute);
    ASSERT_TRUE(r);
    const auto& bars = completed_bars(*r);
    ASSERT_EQ(bars.size(), 3u);
    EXPECT_EQ(bars[0], before);
    for (int i = 1; i <= 2; ++i) {
        const Kline& gap = bars[i];
        EXPECT_EQ(gap.open_time, at(2024, 5, 1, 10, i));
        EXPECT_EQ(gap.close_time, at(2024, 5, 1, 10, i, 59) + milliseconds{999});
        for (const auto& price : {gap.open, gap.high, gap.low, gap.close}) EXPECT_EQ(price, dec("105"));
        EXPECT_EQ(gap.volume, Decimal{});
        EXPECT_EQ(gap.quote_volume, Decimal{});
    }
    EXPECT_EQ(live, update);
}

TEST_F(KlineMerge, TradeTwoFramesLaterOpensAtItsPrice) {
    const auto r = apply_trade_to_kline(live, at(2024, 5, 1, 10, 2, 15), dec("130"), dec("2"), one_minute);
    ASSERT_TRUE(r);
    const auto& bars = completed_bars(*r);
    ASSERT_EQ(bars.size(), 2u);
    EXPECT_EQ(bars[0], before);
    EXPECT_EQ(bars[1].open_time, at(2024, 5, 1, 10, 1));
    for (const auto& price : {bars[1].open, bars[1].high, bars[1].low, bars[1].close}) EXPECT_EQ(price, dec("130"));
    EXPECT_EQ(bars[1].volume, Decimal{});
    EXPECT_EQ(bars[1].quote_volume, Decimal{});

    EXPECT_EQ(live.open_time, at(2024, 5, 1, 10, 2));
    EXPECT_EQ(live.close_time, at(2024, 5, 1, 10, 2, 59) + milliseconds{999});
    for (const auto& price : {live.open, live.high, live.low, live.close}) EXPECT_EQ(price, dec("130"));
    EXPECT_EQ(live.volume, dec("2"));
    EXPECT_EQ(live.quote_volume, dec("260"));
}

TEST_F(KlineMerge, TradeNextFrameCarriesItsVolume) {
    const auto r = apply_trade_to_kline(live, at(2024, 5, 1, 10, 1), dec("104.5"), dec("0.2"), one_minute);
    ASSERT_TRUE(r);
    ASSERT_EQ(completed_bars(*r).size(), 1u);
    EXPECT_EQ(live.open_time, at(2024, 5, 1, 10, 1));
    EXPECT_EQ(live.volume, dec("0.2"));
    EXPECT_EQ(live.quote_volume.to_string(), "20.90");
}

struct TradeInsideCase {
    std::string_view name;
    std::string_view price;
    std::string_view high;
    std::string_view low;
};

const TradeInsideCase trade_inside_cases[] = {
    {"above_high", "115", "115", "90"},
    {"below_low", "80", "110", "80"},
    {"between", "100", "110", "90"},
};

class TradeInsideLiveBar : public KlineMerge, public ::testing::WithParamInterface<TradeInsideCase> {};

TEST_P(TradeInsideLiveBar, MovesCloseAndExtremesNotVolumes) {
    const auto& c = GetParam();
    const auto r = apply_trade_to_kline(live, at(2024, 5, 1, 10, 0, 59) + milliseconds{999}, dec(c.price),
                                        dec("7"), one_minute);
    ASSERT_TRUE(r);
    EXPECT_TRUE(std::holds_alternative<KlineUpdate::Updated>(r->kind));
    EXPECT_EQ(live.close, dec(c.price));
    EXPECT_EQ(live.high, dec(c.high));
    EXPECT_EQ(live.low, dec(c.low));
    EXPECT_EQ(live.open, before.open);
    EXPECT_EQ(live.volume, before.volume);
    EXPECT_EQ(live.quote_volume, before.quote_volume);
}

INSTANTIATE_TEST_SUITE_P(Trades, TradeInsideLiveBar, ::testing::ValuesIn(trade_inside_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(KlineMerge, BeforeTheLiveBarIsOutdated) {
    const Kline update = bar(at(2024, 5, 1, 9, 59), one_minute, "1", "1", "1", "1", "999");
    const auto k = apply_kline_update(live, update, one_minute);
    const auto t = apply_trade_to_kline(live, at(2024, 5, 1, 9, 59, 59), dec("1"), dec("1"), one_minute);
    ASSERT_TRUE(k && t);
    EXPECT_TRUE(std::holds_alternative<KlineUpdate::Outdated>(k->kind));
    EXPECT_TRUE(std::holds_alternative<KlineUpdate::Outdated>(t->kind));
    EXPECT_EQ(live, before);
}

TEST_F(KlineMerge, ZeroIntervalAndAbsurdGapsAreRefused) {
    const TimeFrame zero{TimeUnit::Minute, 0};
    const Kline next = bar(at(2024, 5, 1, 10, 5), one_minute, "1", "1", "1", "1", "1");
    const auto z = apply_kline_update(live, next, zero);
    ASSERT_FALSE(z);
    EXPECT_EQ(z.error().kind, KlineError::Kind::ZeroInterval);
    EXPECT_EQ(z.error().to_string(), "time frame TimeFrame { unit: Minute, interval: 0 } has interval 0 and cannot step");
    EXPECT_FALSE(apply_trade_to_kline(live, at(2024, 5, 1, 10, 5), dec("1"), dec("1"), zero));

    // A venue time stamp years ahead on a one-second chart: refused at once,
    // not looped over bar by bar.
    const TimeFrame one_second{TimeUnit::Second, 1};
    const auto far = apply_trade_to_kline(live, at(2031, 1, 1), dec("1"), dec("1"), one_second);
    ASSERT_FALSE(far);
    EXPECT_EQ(far.error().kind, KlineError::Kind::GapTooLong);
    EXPECT_GT(far.error().gap_bars, max_gap_bars);
    const Kline far_update = bar(at(2024, 5, 3, 10), one_second, "1", "1", "1", "1", "1");
    const auto two_days = apply_kline_update(live, far_update, one_second);
    ASSERT_FALSE(two_days);
    EXPECT_EQ(two_days.error().to_string(),
              "update lies 172800 bars after the live bar of TimeFrame { unit: Second, interval: 1 }, more than the "
              "100000 a gap is filled with");
    EXPECT_EQ(live, before);
}

TEST_F(KlineMerge, ADayOfOneSecondBarsIsStillFilled) {
    const TimeFrame one_second{TimeUnit::Second, 1};
    live = bar(at(2024, 5, 1), one_second, "100", "100", "100", "100", "1");
    const auto r = apply_trade_to_kline(live, at(2024, 5, 2), dec("101"), dec("1"), one_second);
    ASSERT_TRUE(r) << r.error().to_string();
    EXPECT_EQ(completed_bars(*r).size(), 86'400u);
    EXPECT_EQ(completed_bars(*r).back().open_time, at(2024, 5, 1, 23, 59, 59));
    EXPECT_EQ(live.open_time, at(2024, 5, 2));
}

// Gap bars of a monthly series close at the end of their own month: a close
// stepped on from the previous close would stick at the 29th after a leap
// February.
TEST(MonthlyKlines, GapBarsCloseAtTheEndOfTheirOwnMonth) {
    Kline live = bar(at(2024, 1, 1), one_month, "10", "10", "10", "10", "1");
    const Kline update = bar(at(2024, 5, 1), one_month, "11", "11", "11", "11", "1");
    auto r = apply_kline_update(live, update, one_month);
    ASSERT_TRUE(r);
    const auto& bars = completed_bars(*r);
    ASSERT_EQ(bars.size(), 4u);
    const unsigned last_days[] = {31, 29, 31, 30};
    for (unsigned i = 0; i < bars.size(); ++i) {
        EXPECT_EQ(bars[i].open_time, at(2024, i + 1, 1));
        EXPECT_EQ(bars[i].close_time, at(2024, i + 1, last_days[i], 23, 59, 59) + milliseconds{999}) << i;
    }

    Kline traded = bar(at(2024, 1, 1), one_month, "10", "10", "10", "10", "1");
    r = apply_trade_to_kline(traded, at(2024, 4, 30, 12), dec("12"), dec("1"), one_month);
    ASSERT_TRUE(r);
    ASSERT_EQ(completed_bars(*r).size(), 3u);
    EXPECT_EQ(completed_bars(*r)[2].close_time, at(2024, 3, 31, 23, 59, 59) + milliseconds{999});
    EXPECT_EQ(traded.open_time, at(2024, 4, 1));
    EXPECT_EQ(traded.close_time, at(2024, 4, 30, 23, 59, 59) + milliseconds{999});
}

TEST(RestKlines, AscendingAndTheLaterOfEqualOpenTimesWins) {
    std::vector<Kline> page = {
        bar(at(2024, 5, 1, 10, 2), one_minute, "3", "3", "3", "3", "1"),
        bar(at(2024, 5, 1, 10, 0), one_minute, "1", "1", "1", "1", "1"),
        bar(at(2024, 5, 1, 10, 1), one_minute, "2", "2", "2", "2", "1"),
        bar(at(2024, 5, 1, 10, 0), one_minute, "9", "9", "9", "9", "1"),
    };
    order_klines_by_open_time(page);
    ASSERT_EQ(page.size(), 3u);
    EXPECT_EQ(page[0].open, dec("9"));
    EXPECT_EQ(page[1].open, dec("2"));
    EXPECT_EQ(page[2].open, dec("3"));
}

}  // namespace kline_test
