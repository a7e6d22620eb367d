// tests/core/codec/depth_frame_test.cpp
#include "core/codec/depth_frame.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using quelt_core::codec::DepthFrame;
using quelt_core::codec::DepthFrameLayout;
using quelt_core::codec::DepthFrameRead;
using quelt_core::codec::read_depth_frame;

constexpr DepthFrameLayout layout{
    .bids_key = "b",
    .asks_key = "a",
    .kind_key = "e",
    .kind_value = "depthUpdate",
    .first_id_key = "U",
    .last_id_key = "u",
    .prev_last_id_key = "pu",
};

// Levels as "ticks@qty" with the quantity's normalised text.
std::vector<std::string> levels_of(const std::vector<quelt_core::codec::TickLevel>& levels) {
    std::vector<std::string> out;
    for (const auto& l : levels) out.push_back(std::to_string(static_cast<long long>(l.price)) + "@" + l.qty.to_string());
    return out;
}

TEST(DepthFrame, ReadsLevelsOntoTheGridWithTheirIds) {
    DepthFrame frame;
    const auto read = read_depth_frame(
        R"({"e":"depthUpdate","E":1704067200000,"s":"BTCUSDT","U":41,"u":45,"pu":40,)"
        R"("b":[["43000.00000000","0.13215000"],["42999.99000000","0.00000000"]],"a":[["43000.01","2"]]})",
        layout, 2, frame);
    ASSERT_EQ(read, DepthFrameRead::Read);
    EXPECT_EQ(frame.first_id, 41u);
    EXPECT_EQ(frame.last_id, 45u);
    EXPECT_EQ(frame.prev_last_id, 40u);
    EXPECT_FALSE(frame.id.has_value());
    EXPECT_EQ(levels_of(frame.bids), (std::vector<std::string>{"4300000@0.13215", "4299999@0"}));
    EXPECT_EQ(levels_of(frame.asks), (std::vector<std::string>{"4300001@2"}));
    EXPECT_EQ(frame.places, 2u);

    // Buffers are reused: a second frame replaces what the first left.
    ASSERT_EQ(read_depth_frame(R"({"e":"depthUpdate","U":46,"u":46,"b":[],"a":[]})", layout, 2, frame),
              DepthFrameRead::Read);
    EXPECT_TRUE(frame.bids.empty() && frame.asks.empty());
    EXPECT_FALSE(frame.prev_last_id.has_value());
}

struct FrameCase {
    std::string_view name;
    std::string_view text;
    DepthFrameRead read;
    std::vector<std::string> bids;
};

const FrameCase frame_cases[] = {
    {"numbers_spaces_and_extra_items", " { \"e\" : \"depthUpdate\" , \"b\" : [ [ 1.5 , 2 , 7 ] ] , \"a\":[] } ",
     DepthFrameRead::Read, {"150@2"}},
    {"coarser_price_scaled_up", R"({"e":"depthUpdate","b":[["43","0.10"]],"a":[]})", DepthFrameRead::Read,
     {"4300@0.1"}},
    {"unknown_keys_of_any_shape_skipped",
     R"({"x":{"y":[1,"]}\"",{"z":null}]},"e":"depthUpdate","t":true,"b":[["0.01","1"]],"a":[]})",
     DepthFrameRead::Read, {"1@1"}},
    // Eight places are read at once with their trailing zeros dropped;
    // other lengths digit by digit.
    {"eight_places_every_zero_count",
     R"({"e":"depthUpdate","b":[["1.10000000","0.00000001"],["12.00000000","12.50000000"],)"
     R"(["0.01000000","1.23456789"],["1.100000000","0.5"],["2","7.000"]],"a":[]})",
     DepthFrameRead::Read, {"110@0.00000001", "1200@12.5", "1@1.23456789", "110@0.5", "200@7"}},
    {"negative_price", R"({"e":"depthUpdate","b":[["-0.07","1"]],"a":[]})", DepthFrameRead::Read, {"-7@1"}},
    {"other_event", R"({"e":"aggTrade","b":[["1","1"]],"a":[]})", DepthFrameRead::OtherEvent, {}},
    {"no_kind", R"({"b":[["1","1"]],"a":[]})", DepthFrameRead::OtherEvent, {}},
    {"finer_than_the_grid", R"({"e":"depthUpdate","b":[["1.005","1"]],"a":[]})", DepthFrameRead::Declined, {}},
    {"exponent", R"({"e":"depthUpdate","b":[["1e2","1"]],"a":[]})", DepthFrameRead::Declined, {}},
    {"escaped_key", R"({"e":"depthUpdate","\u0062":[["1","1"]],"a":[]})", DepthFrameRead::Declined, {}},
    {"id_as_text", R"({"e":"depthUpdate","U":"1","b":[],"a":[]})", DepthFrameRead::Declined, {}},
    {"twenty_digits", R"({"e":"depthUpdate","b":[["1","12345678901234567890"]],"a":[]})", DepthFrameRead::Declined,
     {}},
    {"level_of_one_item", R"({"e":"depthUpdate","b":[["1"]],"a":[]})", DepthFrameRead::Declined, {}},
    {"truncated", R"({"e":"depthUpdate","b":[["1","1"]],"a":[)", DepthFrameRead::Declined, {}},
    {"trailing_text", R"({"e":"depthUpdate","b":[],"a":[]}x)", DepthFrameRead::Declined, {}},
};

class DepthFrames : public ::testing::TestWithParam<FrameCase> {};

TEST_P(DepthFrames, ReadDeclineOrPassOn) {
    const auto& c = GetParam();
    DepthFrame frame;
    ASSERT_EQ(read_depth_frame(c.text, layout, 2, frame), c.read);
    if (c.read == DepthFrameRead::Read) {
        EXPECT_EQ(levels_of(frame.bids), c.bids);
    }
}

INSTANTIATE_TEST_SUITE_P(Codec, DepthFrames, ::testing::ValuesIn(frame_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
