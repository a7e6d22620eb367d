// bench/depth_replay_bench.cpp
// Replays a recorded Binance spot depth stream through the road a live book
// runs: frame text -> the venue's depth record -> the book under its slot
// lock (sequencing, levels, derived state) -> the change published. Reports
// the median of five timed passes after a warm-up pass, per-event p50/p99,
// a split by stage, and checks the final book against the corpus's digest.
//
// The corpus is written by gen_depth_corpus.py (one JSON document a line: the
// REST snapshot, then the stream's events; beside it <corpus>.expect.json).
//
//   depth_replay_bench [--corpus=PATH] [--passes=N]
//
// Without --corpus the bench reads QUELT_DEPTH_CORPUS, else the corpus the
// build wrote beside the binary.

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <boost/describe.hpp>
#include <openssl/sha.h>

#include "core/codec/json_reader.h"
#include "core/order_book/derived_state.h"
#include "core/order_book/live_order_book.h"
#include "core/order_book/sequence.h"
#include "core/util/decimal.h"

namespace {

using namespace quelt_core::order_book;
using quelt_core::util::Decimal;
using Clock = std::chrono::steady_clock;

// The wire forms as the venue sends them.
using WireLevel = std::array<Decimal, 2>;

struct DepthSnapshot {
    std::uint64_t lastUpdateId = 0;
    std::vector<WireLevel> bids;
    std::vector<WireLevel> asks;
};
BOOST_DESCRIBE_STRUCT(DepthSnapshot, (), (lastUpdateId, bids, asks))

struct DepthEvent {
    std::string e;
    std::uint64_t E = 0;
    std::string s;
    std::uint64_t U = 0;
    std::uint64_t u = 0;
    std::vector<WireLevel> b;
    std::vector<WireLevel> a;
};
BOOST_DESCRIBE_STRUCT(DepthEvent, (), (e, E, s, U, u, b, a))

struct Corpus {
    std::string snapshot;
    std::vector<std::string> frames;
};

struct Expected {
    std::string digest;
    std::uint64_t last_update_id = 0;
    std::size_t bid_levels = 0;
    std::size_t ask_levels = 0;
};

std::optional<std::string> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    return std::move(s).str();
}

std::optional<Corpus> load_corpus(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    Corpus c;
    std::string line;
    if (!std::getline(in, c.snapshot)) return std::nullopt;
    while (std::getline(in, line)) {
        if (!line.empty()) c.frames.push_back(std::move(line));
    }
    return c;
}

// The expectation file is the generator's own small JSON; a plain scan for
// the few keys it needs keeps the bench free of a second record set.
std::optional<std::string> json_field(std::string_view text, std::string_view key) {
    const std::string quoted = "\"" + std::string(key) + "\"";
    auto at = text.find(quoted);
    if (at == std::string_view::npos) return std::nullopt;
    at = text.find(':', at + quoted.size());
    if (at == std::string_view::npos) return std::nullopt;
    ++at;
    while (at < text.size() && (text[at] == ' ' || text[at] == '"')) ++at;
    auto end = at;
    while (end < text.size() && text[end] != '"' && text[end] != ',' && text[end] != '}' && text[end] != '\n') ++end;
    return std::string(text.substr(at, end - at));
}

std::optional<Expected> load_expected(const std::string& path) {
    const auto text = read_file(path);
    if (!text) return std::nullopt;
    Expected e;
    const auto digest = json_field(*text, "book_sha256");
    const auto last = json_field(*text, "final_update_id");
    const auto bids = json_field(*text, "bid_levels");
    const auto asks = json_field(*text, "ask_levels");
    if (!digest || !last || !bids || !asks) return std::nullopt;
    e.digest = *digest;
    e.last_update_id = std::stoull(*last);
    e.bid_levels = std::stoull(*bids);
    e.ask_levels = std::stoull(*asks);
    return e;
}

// The corpus writes every price and quantity with eight places.
std::string eight_places(const Decimal& d) {
    return d.rescale(8, quelt_core::util::RoundingStrategy::HalfEven).to_string();
}

// SHA-256 of "b <price> <qty>\n" per bid best first, then the same for asks.
std::string book_digest(const LiveOrderBook& book) {
    std::string text;
    text.reserve((book.bids.size() + book.asks.size()) * 40);
    const auto add = [&](char side, PriceTicks price, const Decimal& qty) {
        text += side;
        text += ' ';
        text += eight_places(book.price_grid.to_price(price));
        text += ' ';
        text += eight_places(qty);
        text += '\n';
    };
    book.bids.for_each_from_best([&](PriceTicks price, const LevelEntry& level) {
        add('b', price, level.qty);
        return true;
    });
    book.asks.for_each_from_best([&](PriceTicks price, const LevelEntry& level) {
        add('a', price, level.qty);
        return true;
    });
    std::array<unsigned char, SHA256_DIGEST_LENGTH> hash{};
    SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), hash.data());
    std::string hex;
    for (const auto byte : hash) {
        constexpr char digits[] = "0123456789abcdef";
        hex += digits[byte >> 4];
        hex += digits[byte & 0xF];
    }
    return hex;
}

LiveOrderBook new_replay_book() {
    quelt_core::exchanges::types::SymbolInfo info;
    info.symbol = "BTCUSDT";
    info.price_precision = *Decimal::from_scaled(1, 2);
    OrderBookConfig settings;
    settings.max_depth = 100;
    return *new_live_order_book(info, settings);
}

void to_levels(const std::vector<WireLevel>& wire, std::vector<BookLevel>& out) {
    out.clear();
    for (const auto& l : wire) out.push_back({l[0], l[1]});
}

// The stream carries other events beside the depth (aggregate trades); the
// depth road takes only its own.
bool is_depth_event(std::string_view frame) { return frame.find("\"e\":\"depthUpdate\"") != std::string_view::npos; }

struct StageTimes {
    double parse_ns = 0;
    double decode_ns = 0;
    double apply_ns = 0;
    double derived_ns = 0;
};

struct Replay {
    std::shared_ptr<OrderBookSlot> slot = OrderBookSlot::make();
    BookChangeFlag flag = make_book_change_flag();
    OrderBookUpdate update;

    bool start(const Corpus& corpus) {
        auto snap = quelt_core::codec::from_json<DepthSnapshot>(corpus.snapshot);
        if (!snap) {
            std::fprintf(stderr, "snapshot: %s\n", snap.error().to_string().c_str());
            return false;
        }
        LiveOrderBook book = new_replay_book();
        OrderBookUpdate s{update_sequence::Single{snap->lastUpdateId}, {}, {}, true};
        to_levels(snap->bids, s.bids);
        to_levels(snap->asks, s.asks);
        if (!apply_order_book_snapshot(book, s)) return false;
        auto guard = slot->lock();
        guard.install(std::move(book));
        return true;
    }

    // One frame through the whole road.
    bool step(std::string_view frame) {
        if (!is_depth_event(frame)) return true;
        auto event = quelt_core::codec::from_json<DepthEvent>(frame);
        if (!event) return false;
        update.sequence = update_sequence::Range{event->U, event->u};
        update.is_snapshot = false;
        to_levels(event->b, update.bids);
        to_levels(event->a, update.asks);
        auto guard = slot->lock();
        LiveOrderBook* book = guard.live_book();
        if (!book) return false;
        if (!apply_order_book_update(*book, update)) return false;
        publish_book_change(flag);
        return true;
    }
};

double percentile(std::vector<double>& v, double p) {
    if (v.empty()) return 0;
    const auto k = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1));
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
    return v[k];
}

// What each stage costs on its own, by running the stages one at a time
// over the whole corpus.
StageTimes split_stages(const Corpus& corpus) {
    StageTimes t;
    std::size_t n = 0;
    auto t0 = Clock::now();
    for (const auto& f : corpus.frames) {
        if (!is_depth_event(f)) continue;
        auto doc = quelt_core::codec::JsonDocument::parse(f);
        if (doc) ++n;
    }
    t.parse_ns = std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
    t0 = Clock::now();
    for (const auto& f : corpus.frames) {
        if (!is_depth_event(f)) continue;
        auto e = quelt_core::codec::from_json<DepthEvent>(f);
        if (!e) return {};
    }
    t.decode_ns = std::chrono::duration<double, std::nano>(Clock::now() - t0).count() - t.parse_ns;
    if (n == 0) return {};
    t.parse_ns /= static_cast<double>(n);
    t.decode_ns /= static_cast<double>(n);
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    std::string path;
    int passes = 5;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.starts_with("--corpus=")) path = std::string(arg.substr(9));
        else if (arg.starts_with("--passes=")) passes = std::max(1, std::atoi(argv[i] + 9));
    }
    if (path.empty()) {
        if (const char* env = std::getenv("QUELT_DEPTH_CORPUS")) path = env;
#ifdef QUELT_DEFAULT_DEPTH_CORPUS
        else path = QUELT_DEFAULT_DEPTH_CORPUS;
#endif
    }
    const auto corpus = load_corpus(path);
    if (!corpus) {
        std::fprintf(stderr, "cannot read the corpus '%s'\n", path.c_str());
        return 2;
    }
    const auto expected = load_expected(path + ".expect.json");
    if (!expected) {
        std::fprintf(stderr, "cannot read '%s.expect.json'\n", path.c_str());
        return 2;
    }

    std::vector<double> pass_ns;
    std::vector<double> event_ns;
    std::string digest;
    std::uint64_t last_id = 0;
    std::size_t bid_levels = 0, ask_levels = 0, depth_events = 0;
    for (int pass = 0; pass <= passes; ++pass) {
        Replay replay;
        if (!replay.start(*corpus)) {
            std::fprintf(stderr, "the snapshot did not apply\n");
            return 1;
        }
        // The last pass times each event on its own for the percentiles.
        const bool per_event = pass == passes;
        if (per_event) event_ns.reserve(corpus->frames.size());
        depth_events = 0;
        const auto start = Clock::now();
        for (const auto& frame : corpus->frames) {
            const auto t0 = per_event ? Clock::now() : Clock::time_point{};
            if (!replay.step(frame)) {
                std::fprintf(stderr, "an event did not apply\n");
                return 1;
            }
            if (per_event && is_depth_event(frame)) {
                event_ns.push_back(std::chrono::duration<double, std::nano>(Clock::now() - t0).count());
            }
            depth_events += is_depth_event(frame) ? 1 : 0;
        }
        const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
        if (pass > 0 && !per_event) pass_ns.push_back(ns / static_cast<double>(depth_events));
        if (per_event) {
            auto guard = replay.slot->lock();
            const LiveOrderBook& book = *guard.book();
            digest = book_digest(book);
            last_id = book.last_update_id.value_or(0);
            bid_levels = book.bids.size();
            ask_levels = book.asks.size();
        }
    }
    if (pass_ns.empty()) pass_ns.push_back(0);
    std::sort(pass_ns.begin(), pass_ns.end());
    const StageTimes stages = split_stages(*corpus);

    std::printf("corpus: %s (%zu depth events)\n", path.c_str(), depth_events);
    std::printf("per event over %zu passes: median %.0f ns, min %.0f ns, max %.0f ns\n", pass_ns.size(),
                pass_ns[pass_ns.size() / 2], pass_ns.front(), pass_ns.back());
    std::printf("per event, timed one by one: p50 %.0f ns, p99 %.0f ns\n", percentile(event_ns, 0.5),
                percentile(event_ns, 0.99));
    std::printf("stages: parse %.0f ns, record walk %.0f ns, the rest (apply, derived state, publish) %.0f ns\n",
                stages.parse_ns, stages.decode_ns,
                pass_ns[pass_ns.size() / 2] - stages.parse_ns - stages.decode_ns);
    std::printf("final book: %zu bids, %zu asks, last update id %llu, digest %s\n", bid_levels, ask_levels,
                static_cast<unsigned long long>(last_id), digest.c_str());
    const bool same = digest == expected->digest && last_id == expected->last_update_id &&
                      bid_levels == expected->bid_levels && ask_levels == expected->ask_levels;
    if (!same) {
        std::fprintf(stderr, "the final book differs from the expected one (digest %s, %zu bids, %zu asks, id %llu)\n",
                     expected->digest.c_str(), expected->bid_levels, expected->ask_levels,
                     static_cast<unsigned long long>(expected->last_update_id));
        return 1;
    }
    std::printf("the final book matches the expected digest\n");
    return 0;
}
