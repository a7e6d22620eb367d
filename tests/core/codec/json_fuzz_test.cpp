#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <boost/describe.hpp>
#include <gtest/gtest.h>

#include "core/codec/json_reader.h"
#include "core/codec/json_writer.h"
#include "core/util/decimal.h"

namespace json_fuzz_test {

using quelt_core::util::Decimal;

struct Level {
    Decimal price;
    Decimal size;
};
BOOST_DESCRIBE_STRUCT(Level, (), (price, size))

enum class Kind { depthUpdate, trade };
BOOST_DESCRIBE_ENUM(Kind, depthUpdate, trade)

struct Frame {
    Kind e = Kind::trade;
    std::uint64_t E = 0;
    std::string s;
    std::optional<std::int64_t> U;
    std::vector<Level> b;
    std::vector<std::vector<std::string>> a;
};
BOOST_DESCRIBE_STRUCT(Frame, (), (e, E, s, U, b, a))

constexpr std::string_view frame =
    R"({"e":"depthUpdate","E":1700000000000,"s":"BTC\u00e9\"USDT","U":-3,)"
    R"("b":[["27000.10","1.5"],[27000.05,2e-3]],"a":[["27000.20","0.5"],[]],"x":{"y":[true,false,null]}})";

TEST(JsonFuzz, FrameReadsAndEveryPrefixFails) {
    ASSERT_TRUE(quelt_core::codec::from_json<Frame>(frame).has_value());
    for (std::size_t n = 0; n < frame.size(); ++n) {
        const auto got = quelt_core::codec::from_json<Frame>(frame.substr(0, n));
        EXPECT_FALSE(got.has_value()) << "prefix of " << n << " bytes read";
    }
}

// Mutated frames either fail or read into a record that writes and reads
// back unchanged; nothing crashes or hangs.
TEST(JsonFuzz, MutatedFramesFailCleanlyOrRoundTrip) {
    std::mt19937 rng(20240611);
    constexpr std::string_view alphabet = "{}[]\",:0123456789.eE+-truefalsn \\u\x01\xff";
    std::size_t read_ok = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string text(frame);
        const int edits = 1 + static_cast<int>(rng() % 4);
        for (int k = 0; k < edits && !text.empty(); ++k) {
            const auto at = rng() % text.size();
            const char c = alphabet[rng() % alphabet.size()];
            switch (rng() % 3) {
                case 0: text[at] = c; break;
                case 1: text.insert(text.begin() + static_cast<long>(at), c); break;
                default: text.erase(at, 1 + rng() % 8); break;
            }
        }
        const auto got = quelt_core::codec::from_json<Frame>(text);
        if (!got) {
            EXPECT_FALSE(got.error().to_string().empty());
            continue;
        }
        ++read_ok;
        const auto written = quelt_core::codec::to_json(*got);
        ASSERT_TRUE(written.has_value()) << text;
        const auto again = quelt_core::codec::from_json<Frame>(*written);
        ASSERT_TRUE(again.has_value()) << *written;
        EXPECT_EQ(quelt_core::codec::to_json(*again).value_or(""), *written);
    }
    // The mutations must leave some frames readable, or the round trip above
    // was never exercised.
    EXPECT_GT(read_ok, 0u);
}

TEST(JsonFuzz, RandomBytesNeverCrash) {
    std::mt19937 rng(7);
    for (int round = 0; round < 20000; ++round) {
        std::string text(rng() % 64, '\0');
        for (auto& c : text) c = static_cast<char>(rng() % 256);
        (void)quelt_core::codec::from_json<Frame>(text);
        (void)quelt_core::codec::from_json<std::vector<std::optional<Decimal>>>(text);
    }
}

}  // namespace json_fuzz_test
