// bench/depth_replay_bench.cpp
// Replays a recorded Binance spot depth stream through the road a live book
// runs: frame text -> the venue's depth fast path (or, for a frame it
// declines, the venue's described record) -> the book under its slot lock
// (sequencing, levels, derived state) -> the change published. The record
// road alone is replayed too: both must end on the corpus's digest. Reports
// the median of five timed passes after a warm-up pass, per-event p50/p99
// from a further pass, and a split by stage.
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
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <openssl/sha.h>

#include "core/codec/depth_frame.h"
#include "core/codec/json_reader.h"
#include "core/order_book/derived_state.h"
#include "core/order_book/live_order_book.h"
#include "core/order_book/sequence.h"
#include "core/util/decimal.h"
#include "exchanges/binance/depth_wire.h"

// Every allocation of the process is counted, so the bench can show that a
// frame in steady state allocates nothing.
namespace {
std::atomic<std::uint64_t> allocations{0};
}  // namespace

void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace quelt_core::order_book;
using quelt_core::util::Decimal;
using Clock = std::chrono::steady_clock;
namespace codec = quelt_core::codec;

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

void to_levels(const std::vector<binance::WireBookLevel>& wire, std::vector<BookLevel>& out) {
    out.clear();
    for (const auto& l : wire) out.push_back({l.price, l.qty});
}

// The record road's filter: the stream carries other events beside the
// depth (aggregate trades). The fast path tells them apart itself.
bool is_depth_event(std::string_view frame) { return frame.find("\"e\":\"depthUpdate\"") != std::string_view::npos; }

constexpr const codec::DepthFrameLayout& binance_depth = codec::DepthFastPath<binance::OrderBookUpdate>::layout;

enum class Road { Fast, Record };

struct Replay {
    std::shared_ptr<OrderBookSlot> slot = OrderBookSlot::make();
    BookChangeFlag flag = make_book_change_flag();
    // Reused from frame to frame, as a stream keeps them.
    OrderBookUpdate update;
    codec::DepthFrame frame;
    // The grid the fast path reads onto, as the book last had it.
    std::uint32_t places = 0;
    std::size_t declined = 0;

    bool start(const Corpus& corpus) {
        auto snap = codec::from_json<binance::BinanceOrderBook>(corpus.snapshot);
        if (!snap) {
            std::fprintf(stderr, "snapshot: %s\n", snap.error().to_string().c_str());
            return false;
        }
        LiveOrderBook book = new_replay_book();
        OrderBookUpdate s{update_sequence::Single{snap->lastUpdateId}, {}, {}, true};
        to_levels(snap->bids, s.bids);
        to_levels(snap->asks, s.asks);
        if (!apply_order_book_snapshot(book, s)) return false;
        places = book.price_grid.places;
        auto guard = slot->lock();
        guard.install(std::move(book));
        return true;
    }

    bool locked_apply(const auto& apply) {
        auto guard = slot->lock();
        LiveOrderBook* book = guard.live_book();
        if (!book) return false;
        if (!apply(*book)) return false;
        places = book->price_grid.places;
        publish_book_change(flag);
        return true;
    }

    bool step_record(std::string_view text) {
        if (!is_depth_event(text)) return true;
        auto event = codec::from_json<binance::OrderBookUpdate>(text);
        if (!event) return false;
        if (event->pu) {
            update.sequence = update_sequence::Chained{event->U, event->u, *event->pu};
        } else {
            update.sequence = update_sequence::Range{event->U, event->u};
        }
        update.is_snapshot = false;
        to_levels(event->b, update.bids);
        to_levels(event->a, update.asks);
        return locked_apply([&](LiveOrderBook& book) { return apply_order_book_update(book, update).has_value(); });
    }

    // One frame through the whole road.
    bool step(Road road, std::string_view text) {
        if (road == Road::Record) return step_record(text);
        switch (codec::read_depth_frame(text, binance_depth, places, frame)) {
            case codec::DepthFrameRead::Read:
                return locked_apply([&](LiveOrderBook& book) { return apply_depth_frame(book, frame).has_value(); });
            case codec::DepthFrameRead::OtherEvent: return true;
            case codec::DepthFrameRead::Declined: ++declined; return step_record(text);
        }
        return false;
    }
};

double percentile(std::vector<double>& v, double p) {
    if (v.empty()) return 0;
    const auto k = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1));
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
    return v[k];
}

double ns_since(Clock::time_point t0) { return std::chrono::duration<double, std::nano>(Clock::now() - t0).count(); }

struct StageTimes {
    double parse_ns = 0;   // text to a parsed document (record road), or none (fast path)
    double decode_ns = 0;  // document to record and levels, or the fast path's one pass
    double apply_ns = 0;   // the levels and sequencing under the lock, with the publish
    double derived_ns = 0; // the derived-state step
};

// What each stage costs, timed stage by stage within one replay: the
// reading stages, the apply under the lock with the publish, and the
// derived-state step by running it once more after each apply (it then finds
// no new level changes, so it is if anything a low estimate; the apply is
// given net of it). On the record road the parse is a separate parse of the
// frame, and the decode is the record read less that parse.
StageTimes split_stages(const Corpus& corpus, Road road) {
    StageTimes t;
    Replay r;
    if (!r.start(corpus)) return {};
    double apply_and_derived = 0;
    std::size_t applied = 0;
    for (const auto& f : corpus.frames) {
        if (road == Road::Fast) {
            const auto t0 = Clock::now();
            const auto read = codec::read_depth_frame(f, binance_depth, r.places, r.frame);
            t.decode_ns += ns_since(t0);
            if (read != codec::DepthFrameRead::Read) continue;
            const auto t1 = Clock::now();
            if (!r.locked_apply([&](LiveOrderBook& book) { return apply_depth_frame(book, r.frame).has_value(); })) {
                return {};
            }
            apply_and_derived += ns_since(t1);
        } else {
            if (!is_depth_event(f)) continue;
            const auto t0 = Clock::now();
            if (!codec::JsonDocument::parse(f)) return {};
            const double parse = ns_since(t0);
            t.parse_ns += parse;
            const auto t1 = Clock::now();
            auto e = codec::from_json<binance::OrderBookUpdate>(f);
            if (!e) return {};
            r.update.sequence = update_sequence::Range{e->U, e->u};
            to_levels(e->b, r.update.bids);
            to_levels(e->a, r.update.asks);
            t.decode_ns += ns_since(t1) - parse;
            const auto t2 = Clock::now();
            if (!r.locked_apply([&](LiveOrderBook& book) { return apply_order_book_update(book, r.update).has_value(); })) {
                return {};
            }
            apply_and_derived += ns_since(t2);
        }
        auto guard = r.slot->lock();
        const auto t0 = Clock::now();
        refresh_order_book_derived_state(*guard.book());
        auto_centre_ladder(*guard.book());
        t.derived_ns += ns_since(t0);
        ++applied;
    }
    if (applied == 0) return {};
    const double events = static_cast<double>(applied);
    t.parse_ns /= events;
    t.decode_ns /= events;
    t.derived_ns /= events;
    t.apply_ns = apply_and_derived / events - t.derived_ns;
    return t;
}

struct RoadResult {
    std::vector<double> pass_ns;
    std::vector<double> event_ns;
    std::string digest;
    std::uint64_t last_id = 0;
    std::size_t bid_levels = 0, ask_levels = 0, depth_events = 0, declined = 0;
    // Over the timed passes, the warm-up excluded.
    double allocations_per_event = 0;
};

// A warm-up pass, `passes` timed passes, then one pass timing each event.
std::optional<RoadResult> run_road(const Corpus& corpus, Road road, int passes) {
    RoadResult out;
    for (int pass = 0; pass <= passes + 1; ++pass) {
        Replay replay;
        if (!replay.start(corpus)) {
            std::fprintf(stderr, "the snapshot did not apply\n");
            return std::nullopt;
        }
        const bool per_event = pass == passes + 1;
        if (per_event) out.event_ns.reserve(corpus.frames.size());
        out.depth_events = 0;
        const std::uint64_t allocations_before = allocations.load(std::memory_order_relaxed);
        const auto start = Clock::now();
        for (const auto& frame : corpus.frames) {
            const auto t0 = per_event ? Clock::now() : Clock::time_point{};
            if (!replay.step(road, frame)) {
                std::fprintf(stderr, "an event did not apply\n");
                return std::nullopt;
            }
            if (per_event && is_depth_event(frame)) out.event_ns.push_back(ns_since(t0));
            out.depth_events += is_depth_event(frame) ? 1 : 0;
        }
        const double ns = ns_since(start);
        if (pass > 0 && !per_event) {
            out.pass_ns.push_back(ns / static_cast<double>(out.depth_events));
            out.allocations_per_event +=
                static_cast<double>(allocations.load(std::memory_order_relaxed) - allocations_before) /
                static_cast<double>(out.depth_events) / passes;
        }
        if (per_event) {
            auto guard = replay.slot->lock();
            const LiveOrderBook& book = *guard.book();
            out.digest = book_digest(book);
            out.last_id = book.last_update_id.value_or(0);
            out.bid_levels = book.bids.size();
            out.ask_levels = book.asks.size();
            out.declined = replay.declined;
        }
    }
    std::sort(out.pass_ns.begin(), out.pass_ns.end());
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    std::string path;
    int passes = 5;
    bool record_road = true;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.starts_with("--corpus=")) path = std::string(arg.substr(9));
        else if (arg.starts_with("--passes=")) passes = std::max(1, std::atoi(argv[i] + 9));
        else if (arg == "--fast-only") record_road = false;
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

    bool all_same = true;
    for (const Road road : {Road::Fast, Road::Record}) {
        if (road == Road::Record && !record_road) continue;
        const auto result = run_road(*corpus, road, passes);
        if (!result) return 1;
        const RoadResult& r = *result;
        const StageTimes stages = split_stages(*corpus, road);
        const char* name = road == Road::Fast ? "fast path" : "record road";
        std::printf("%s: %s (%zu depth events, %zu declined by the fast path)\n", name, path.c_str(), r.depth_events,
                    r.declined);
        std::printf("  per event over %zu passes: median %.0f ns, min %.0f ns, max %.0f ns\n", r.pass_ns.size(),
                    r.pass_ns[r.pass_ns.size() / 2], r.pass_ns.front(), r.pass_ns.back());
        auto events = r.event_ns;
        std::printf("  per event, timed one by one: p50 %.0f ns, p99 %.0f ns\n", percentile(events, 0.5),
                    percentile(events, 0.99));
        std::printf("  stages: parse %.0f ns, decode %.0f ns, apply %.0f ns, derived state %.0f ns\n", stages.parse_ns,
                    stages.decode_ns, stages.apply_ns, stages.derived_ns);
        std::printf("  allocations per event: %.3f\n", r.allocations_per_event);
        std::printf("  final book: %zu bids, %zu asks, last update id %llu, digest %s\n", r.bid_levels, r.ask_levels,
                    static_cast<unsigned long long>(r.last_id), r.digest.c_str());
        const bool same = r.digest == expected->digest && r.last_id == expected->last_update_id &&
                          r.bid_levels == expected->bid_levels && r.ask_levels == expected->ask_levels;
        if (!same) {
            std::fprintf(stderr,
                         "%s: the final book differs from the expected one (digest %s, %zu bids, %zu asks, id %llu)\n",
                         name, expected->digest.c_str(), expected->bid_levels, expected->ask_levels,
                         static_cast<unsigned long long>(expected->last_update_id));
        }
        all_same = all_same && same;
    }
    if (!all_same) return 1;
    std::printf("the final book matches the expected digest\n");
    return 0;
}
