// Reading one depth frame of a venue stream into its wire record: the hot
// path of every order book. Time per iteration is time per frame.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>
#include <boost/describe.hpp>
#include <boost/json/monotonic_resource.hpp>
#include <boost/json/parse.hpp>

#include "core/codec/json_reader.h"
#include "core/util/decimal.h"

namespace {

using quelt_core::util::Decimal;
using Level = std::array<Decimal, 2>;

struct DepthUpdate {
    std::string e;
    std::uint64_t E = 0;
    std::string s;
    std::uint64_t U = 0;
    std::uint64_t u = 0;
    std::vector<Level> b;
    std::vector<Level> a;
};
BOOST_DESCRIBE_STRUCT(DepthUpdate, (), (e, E, s, U, u, b, a))

// The same frame with each level as a described record read from its
// two-element array.
struct LevelRecord {
    Decimal price;
    Decimal size;
};
BOOST_DESCRIBE_STRUCT(LevelRecord, (), (price, size))

struct DepthUpdateRecords {
    std::string e;
    std::uint64_t E = 0;
    std::string s;
    std::uint64_t U = 0;
    std::uint64_t u = 0;
    std::vector<LevelRecord> b;
    std::vector<LevelRecord> a;
};
BOOST_DESCRIBE_STRUCT(DepthUpdateRecords, (), (e, E, s, U, u, b, a))

constexpr std::string_view frame =
    R"({"e":"depthUpdate","E":1700000000000,"s":"BTCUSDT","U":1,"u":2,)"
    R"("b":[["27000.10","1.5"],["26999.90","0.25"],["26999.50","3.012"]],)"
    R"("a":[["27000.20","0.5"],["27000.40","12.75"],["27001.00","0.001"]]})";

// A 20+20-level frame as the spot venue sends it, eight places on every
// price and quantity: the size of a partial-depth stream's every frame.
std::string places8(int whole, int frac) {
    std::string f = std::to_string(frac);
    return std::to_string(whole) + "." + std::string(8 - f.size(), '0') + f;
}

const std::string frame_20 = [] {
    std::string out = R"({"e":"depthUpdate","E":1700000000000,"s":"BTCUSDT","U":157,"u":160,"b":[)";
    for (int i = 0; i < 20; ++i) {
        if (i) out += ',';
        out += "[\"" + places8(27000 - i, 10000000 - 370000 * i) + "\",\"" + places8(i % 7, 1250000 + 30017 * i) + "\"]";
    }
    out += R"(],"a":[)";
    for (int i = 0; i < 20; ++i) {
        if (i) out += ',';
        out += "[\"" + places8(27001 + i, 20000000 + 410000 * i) + "\",\"" + places8(i % 5, 2500000 + 70001 * i) + "\"]";
    }
    out += "]}";
    return out;
}();

void read_frame(benchmark::State& state) {
    for (auto _ : state) {
        auto update = quelt_core::codec::from_json<DepthUpdate>(frame);
        benchmark::DoNotOptimize(update);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * frame.size()));
}
BENCHMARK(read_frame);

void read_frame_record_levels(benchmark::State& state) {
    for (auto _ : state) {
        auto update = quelt_core::codec::from_json<DepthUpdateRecords>(frame);
        benchmark::DoNotOptimize(update);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * frame.size()));
}
BENCHMARK(read_frame_record_levels);

void read_frame_20_levels(benchmark::State& state) {
    for (auto _ : state) {
        auto update = quelt_core::codec::from_json<DepthUpdate>(frame_20);
        benchmark::DoNotOptimize(update);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * frame_20.size()));
}
BENCHMARK(read_frame_20_levels);

void read_frame_20_record_levels(benchmark::State& state) {
    for (auto _ : state) {
        auto update = quelt_core::codec::from_json<DepthUpdateRecords>(frame_20);
        benchmark::DoNotOptimize(update);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * frame_20.size()));
}
BENCHMARK(read_frame_20_record_levels);

// The record walk alone over a frame parsed once: what the reader adds to
// the parse.
void walk_frame_20_levels(benchmark::State& state) {
    auto doc = quelt_core::codec::JsonDocument::parse(frame_20);
    for (auto _ : state) {
        auto update = quelt_core::codec::read_json<DepthUpdate>(*doc);
        benchmark::DoNotOptimize(update);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * frame_20.size()));
}
BENCHMARK(walk_frame_20_levels);

// The parse alone, to show what the record walk adds.
void parse_frame(benchmark::State& state) {
    for (auto _ : state) {
        auto doc = quelt_core::codec::JsonDocument::parse(frame);
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * frame.size()));
}
BENCHMARK(parse_frame);

void parse_frame_20_levels(benchmark::State& state) {
    for (auto _ : state) {
        auto doc = quelt_core::codec::JsonDocument::parse(frame_20);
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * frame_20.size()));
}
BENCHMARK(parse_frame_20_levels);

// Boost.JSON's own DOM on a monotonic buffer, for scale.
void boost_dom_frame(benchmark::State& state) {
    for (auto _ : state) {
        unsigned char buffer[4096];
        boost::json::monotonic_resource mr(buffer, sizeof buffer);
        boost::json::error_code ec;
        auto value = boost::json::parse(frame, ec, &mr);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * frame.size()));
}
BENCHMARK(boost_dom_frame);

}  // namespace
