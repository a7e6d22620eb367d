// tests/core/order_book/depth_frame_apply_test.cpp
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "book_test_support.h"
#include "core/codec/depth_frame.h"
#include "core/order_book/sequence.h"

namespace {

using namespace quelt_core::order_book;
using quelt_core::codec::DepthFrame;
using quelt_core::codec::DepthFrameLayout;
using quelt_core::codec::DepthFrameRead;
using quelt_test::level;
using quelt_test::new_book;
using quelt_test::text;

constexpr DepthFrameLayout layout{
    .bids_key = "b", .asks_key = "a", .first_id_key = "U", .last_id_key = "u", .prev_last_id_key = "pu"};

// Everything a reader of the book sees of its levels and sequencing.
std::string state_of(const LiveOrderBook& book) {
    std::string out = "bid " + text(book.best_bid) + " ask " + text(book.best_ask) + " rows " +
                      text(book.grouped_best_bid) + "/" + text(book.grouped_best_ask) + " id " +
                      std::to_string(book.last_update_id.value_or(0)) + " state " +
                      std::to_string(static_cast<int>(book.sync_state)) + "\n";
    for (const BookSide* side : {&book.bids, &book.asks}) {
        side->for_each_ascending([&](PriceTicks p, const LevelEntry& e) {
            out += book.price_grid.to_price(p).to_string() + "=" + e.qty.to_string() + "#" +
                   std::to_string(e.update_id.value_or(0)) + " ";
        });
        out += "\n";
    }
    for (const SideKind kind : {SideKind::Bids, SideKind::Asks}) {
        grouped_rows(book, kind).for_each_ascending([&](PriceTicks p, const GroupedRow& row) {
            out += book.price_grid.to_price(p).to_string() + "=" + text(row.total()) + " ";
        });
        out += "\n";
    }
    return out;
}

std::string summary_of(const LiveOrderBook& book) {
    return text(book.best_bid) + " " + text(book.best_ask) + " " + std::to_string(book.bids.size()) + " " +
           std::to_string(book.asks.size()) + " " + std::to_string(book.last_update_id.value_or(0)) + " " +
           std::to_string(static_cast<int>(book.sync_state));
}

// Random frames, written as a venue writes them (eight places, ids that
// sometimes skip back or jump), applied to one book through the fast path
// and to another through the decoded levels: both books must agree after
// every frame, whatever the row width.
TEST(DepthFrameApply, LeavesTheBookAsTheDecodedLevelsDo) {
    for (const std::uint64_t tick_step : {1u, 3u}) {
        std::mt19937 random(5);
        auto fast = new_book("0.01");
        auto decoded = new_book("0.01");
        fast.tick_step = decoded.tick_step = tick_step;
        OrderBookUpdate snapshot{update_sequence::Single{100}, {}, {}, true};
        for (int i = 0; i < 200; ++i) {
            snapshot.bids.push_back(level(std::to_string(1000 - i) + ".00", "1.5"));
            snapshot.asks.push_back(level(std::to_string(1001 + i) + ".00", "2.5"));
        }
        ASSERT_TRUE(apply_order_book_snapshot(fast, snapshot));
        ASSERT_TRUE(apply_order_book_snapshot(decoded, snapshot));
        std::uint64_t last = 100;
        DepthFrame frame;
        for (int step = 0; step < 3000; ++step) {
            const std::uint64_t first = random() % 20 == 0 ? last - 3 : last + 1 + (random() % 30 == 0 ? 2 : 0);
            const std::uint64_t final_id = first + random() % 4;
            std::string json = "{\"U\":" + std::to_string(first) + ",\"u\":" + std::to_string(final_id);
            OrderBookUpdate update{update_sequence::Range{first, final_id}, {}, {}, false};
            for (const char side : {'b', 'a'}) {
                json += std::string(",\"") + side + "\":[";
                const int count = static_cast<int>(random() % 12);
                for (int i = 0; i < count; ++i) {
                    // Around a middle of 1000.50, now and then through the other side.
                    const long cents = 100050 + (side == 'b' ? -1 : 1) * (static_cast<long>(random() % 900) - 60);
                    const std::string price = std::to_string(cents / 100) + "." +
                                              std::to_string(cents % 100 / 10) + std::to_string(cents % 10) + "000000";
                    const std::string qty = random() % 4 == 0 ? "0.00000000" : "0." + std::to_string(random() % 90000000 + 10000000);
                    json += std::string(i ? "," : "") + "[\"" + price + "\",\"" + qty + "\"]";
                    (side == 'b' ? update.bids : update.asks).push_back(level(price, qty));
                }
                json += "]";
            }
            json += "}";
            ASSERT_EQ(quelt_core::codec::read_depth_frame(json, layout, fast.price_grid.places, frame),
                      DepthFrameRead::Read)
                << json;
            const auto a = apply_depth_frame(fast, frame);
            const auto b = apply_order_book_update(decoded, update);
            ASSERT_EQ(a.has_value(), b.has_value()) << step;
            // The whole book now and then; its top and sequencing every time.
            if (step % 100 == 0 || !a) {
                ASSERT_EQ(state_of(fast), state_of(decoded)) << "step " << step << ": " << json;
            }
            ASSERT_EQ(summary_of(fast), summary_of(decoded)) << "step " << step << ": " << json;
            if (!a) {
                // A side emptied by a crossing: start again from the snapshot.
                ASSERT_TRUE(apply_order_book_snapshot(fast, snapshot));
                ASSERT_TRUE(apply_order_book_snapshot(decoded, snapshot));
                last = 100;
                continue;
            }
            last = std::max(last, final_id);
        }
        EXPECT_EQ(state_of(fast), state_of(decoded));
    }
}

}  // namespace
