// src/core/order_book/tape.cpp
#include "core/order_book/tape.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <utility>

#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>

#include "core/codec/json_document.h"
#include "core/order_book/alerts.h"
#include "core/order_book/live_order_book.h"
#include "core/order_book/pending_orders.h"
#include "core/order_book/trade_window.h"
#include "core/util/fields.h"
#include "core/util/log.h"

namespace quelt_core::order_book {
namespace {

using exchanges::types::PublicTrade;
using exchanges::types::UtcTime;

bool time_before(const PublicTrade& a, const PublicTrade& b) { return a.time < b.time; }

// How many of a seeding batch to replay into the trade window: every trade
// of the last 15 minutes and at least the last 30.
constexpr auto window_replay_age = std::chrono::seconds{900};
constexpr std::size_t window_replay_min = 30;

std::size_t first_replayed(std::span<const PublicTrade> trades, UtcTime now) {
    const UtcTime cutoff = now - std::chrono::duration_cast<std::chrono::nanoseconds>(window_replay_age);
    const auto recent = std::find_if(trades.begin(), trades.end(),
                                     [&](const PublicTrade& t) { return t.time >= cutoff; });
    const auto recent_index = static_cast<std::size_t>(recent - trades.begin());
    const std::size_t last_few = trades.size() > window_replay_min ? trades.size() - window_replay_min : 0;
    return std::min(recent_index, last_few);
}

void drop_server_cells_within(ClusterRing& ring, UtcTime earliest, UtcTime latest) {
    const auto cells = cluster::server_cells_of(ring.server_cells);
    const auto within = [&](const cluster::ServerCell& c) { return c.time >= earliest && c.time <= latest; };
    if (std::none_of(cells.begin(), cells.end(), within)) return;
    // A restore job may still read the old list: build a new one.
    auto kept = std::make_shared<std::vector<cluster::ServerCell>>();
    kept->reserve(cells.size());
    std::copy_if(cells.begin(), cells.end(), std::back_inserter(*kept),
                 [&](const cluster::ServerCell& c) { return !within(c); });
    if (kept->empty()) {
        ring.server_history_mark.reset();
        ring.server_history_id.reset();
    }
    ring.server_cells = std::move(kept);
}

// A new ring takes the pane's settings by name; three are bounded on the way.
struct RingFromSettings {
    static constexpr std::array<std::string_view, 14> skip{
        // bounded as the panes bound them
        "tick_step", "history_bars", "imbalance_threshold",
        // from the instrument
        "symbol_info", "tick_size",
        // the ring's own state, empty in a new ring
        "bars", "tape", "capture", "server_history_mark", "server_history_id", "server_cells", "generation",
        "bars_ready", "view_stale"};
};

// A restore takes the tape and what places its trades; the rest of the ring
// stays under the lock.
struct RequestFromRing {
    static constexpr std::array<std::string_view, 1> skip{"trades"};
    static constexpr bool partial_source = true;
};

// The job places trades as the ring does.
struct BarSettingsFromRequest {
    static constexpr std::array<std::string_view, 0> skip{};
    static constexpr bool partial_source = true;
};

// The job hands back the bars it built, and the sorted trades and the
// generation it was given.
struct ResultFromBuilt {
    static constexpr std::array<std::string_view, 2> skip{"trades", "generation"};
};
struct ResultFromRequest {
    static constexpr std::array<std::string_view, 2> skip{"bars", "landed"};
    static constexpr bool partial_source = true;
};

}  // namespace

ClusterRing make_cluster_ring(const exchanges::types::SymbolInfo& symbol_info,
                              const cluster::ClusterRingSettings& settings) {
    ClusterRing ring;
    ring.symbol_info = symbol_info;
    ring.tick_size = symbol_info.price_precision;
    util::fields::copy_same_named<RingFromSettings>(ring, settings);
    ring.tick_step = std::clamp<std::uint64_t>(settings.tick_step, 1, cluster::max_cluster_tick_step);
    ring.history_bars = std::clamp<std::uint64_t>(settings.history_bars, 1, cluster::max_cluster_history_bars);
    ring.bars.set_limit(ring.history_bars);
    if (settings.imbalance_threshold > util::Decimal{}) ring.imbalance_threshold = settings.imbalance_threshold;
    return ring;
}

ClusterRestoreResult run_cluster_restore(ClusterRestoreRequest request) {
    cluster::sort_trades_by_time(request.trades);
    cluster::ClusterBarSettings settings;
    util::fields::copy_same_named<BarSettingsFromRequest>(settings, request);
    auto built = cluster::build_cluster_bars(settings, cluster::server_cells_of(request.server_cells),
                                             request.trades, request.history_bars);
    ClusterRestoreResult result;
    util::fields::copy_same_named<ResultFromBuilt>(result, std::move(built));
    util::fields::copy_same_named<ResultFromRequest>(result, std::move(request));
    return result;
}

void push_trade_into_tape(ClusterRing& ring, const PublicTrade& trade) {
    if (ring.capture) {
        // Beyond the tape's size the capture could not be replayed whole:
        // the restore in flight is abandoned instead.
        if (ring.capture->size() >= TradeTape::capacity) {
            ring.capture.reset();
        } else {
            ring.capture->push_back(trade);
        }
    }
    ring.tape.push_back(trade);
    if (cluster::add_trade_to_cluster_bars(ring, trade)) {
        ring.bars_ready = true;
        ring.view_stale = true;
    }
}

void push_trade_into_tape(LiveOrderBook& book, const PublicTrade& trade) {
    if (book.cluster_ring) push_trade_into_tape(*book.cluster_ring, trade);
}

std::optional<ClusterRestoreRequest> collect_recent_tape_trades(LiveOrderBook& book, std::vector<PublicTrade> trades,
                                                                UtcTime now) {
    std::optional<ClusterRestoreRequest> request;
    if (book.cluster_ring) request = merge_trades_into_tape(*book.cluster_ring, trades);
    for (std::size_t i = first_replayed(trades, now); i < trades.size(); ++i) push_trade_into_window(book, trades[i]);
    book.prints_changed = true;
    book.changed = true;
    return request;
}

std::optional<ClusterRestoreRequest> collect_recent_tape_trades(LiveOrderBook& book, std::vector<PublicTrade> trades) {
    return collect_recent_tape_trades(book, std::move(trades), utc_now(util::real_clock()));
}

std::optional<ClusterRestoreRequest> merge_trades_into_tape(ClusterRing& ring, std::span<const PublicTrade> trades) {
    if (trades.empty()) return std::nullopt;
    const auto [first, last] = std::minmax_element(trades.begin(), trades.end(), time_before);
    const UtcTime earliest = first->time;
    const UtcTime latest = last->time;

    auto& tape = ring.tape.make_contiguous();
    std::erase_if(tape, [&](const PublicTrade& t) { return t.time >= earliest && t.time <= latest; });
    drop_server_cells_within(ring, earliest, latest);
    for (const auto& trade : trades) ring.tape.push_back(trade);
    return begin_cluster_restore(ring);
}

ClusterRestoreRequest begin_cluster_restore(ClusterRing& ring) {
    ++ring.generation;
    ring.capture.emplace();
    ClusterRestoreRequest request;
    request.trades = ring.tape.to_vector();
    util::fields::copy_same_named<RequestFromRing>(request, ring);
    return request;
}

void install_cluster_restore(ClusterRing& ring, ClusterRestoreResult result) {
    if (result.generation != ring.generation || !ring.capture) return;
    const auto captured = std::move(*ring.capture);
    ring.capture.reset();

    ring.bars = std::move(result.bars);
    ring.bars.set_limit(ring.history_bars);
    ring.tape.assign(std::move(result.trades));

    bool landed = result.landed;
    for (const auto& trade : captured) {
        landed = cluster::add_trade_to_cluster_bars(ring, trade) || landed;
        ring.tape.push_back(trade);
    }
    ring.bars_ready = landed;
    ring.view_stale = true;
}

std::optional<util::Decimal> decimal_from_json_value(const boost::json::value& value) {
    switch (value.kind()) {
        case boost::json::kind::string: {
            const auto& text = value.get_string();
            auto parsed = util::Decimal::parse(std::string_view(text.data(), text.size()));
            if (!parsed) return std::nullopt;
            return *parsed;
        }
        // Integers are exact: going through a double would lose the low
        // digits of anything above 2^53.
        case boost::json::kind::int64:
            return util::Decimal(value.get_int64());
        case boost::json::kind::uint64:
            return util::Decimal(value.get_uint64());
        case boost::json::kind::double_:
            return util::Decimal::from_f64(value.get_double());
        default:
            return std::nullopt;
    }
}

std::optional<util::Decimal> decimal_from_json_value(const codec::JsonNode& node) {
    if (node.kind == codec::JsonKind::String) {
        auto parsed = util::Decimal::parse(node.text);
        if (!parsed) return std::nullopt;
        return *parsed;
    }
    if (node.kind == codec::JsonKind::Number) {
        auto parsed = util::Decimal::parse_plain_or_scientific(node.text);
        if (!parsed) return std::nullopt;
        return *parsed;
    }
    return std::nullopt;
}

namespace {

std::optional<std::int64_t> lighter_timestamp_ms(const boost::json::value* value) {
    if (value == nullptr) return std::nullopt;
    if (value->is_int64()) return value->get_int64();
    constexpr auto int64_max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (value->is_uint64() && value->get_uint64() <= int64_max) {
        return static_cast<std::int64_t>(value->get_uint64());
    }
    return std::nullopt;
}

UtcTime time_from_ms_or(std::int64_t ms, UtcTime fallback) {
    constexpr std::int64_t limit = std::numeric_limits<std::int64_t>::max() / 1'000'000;
    if (ms > limit || ms < -limit) return fallback;
    return UtcTime{std::chrono::milliseconds{ms}};
}

std::optional<PublicTrade> read_lighter_trade(const boost::json::value& element, UtcTime now) {
    const auto* object = element.if_object();
    if (object == nullptr) return std::nullopt;
    const auto* price = object->if_contains("price");
    const auto* size = object->if_contains("size");
    if (price == nullptr || size == nullptr) return std::nullopt;
    auto price_value = decimal_from_json_value(*price);
    auto size_value = decimal_from_json_value(*size);
    const auto ms = lighter_timestamp_ms(object->if_contains("timestamp"));
    if (!price_value || !size_value || !ms) return std::nullopt;

    const auto* maker_ask = object->if_contains("is_maker_ask");
    const bool is_buyer_maker = maker_ask == nullptr || !maker_ask->is_bool() || !maker_ask->get_bool();
    return PublicTrade{time_from_ms_or(*ms, now), *price_value, *size_value, is_buyer_maker};
}

}  // namespace

std::vector<PublicTrade> read_lighter_trade_frame(const boost::json::value& frame, UtcTime now) {
    static auto& lg = util::log::logger("quelt_core::exchanges::lighter_api::ws::trades");

    std::span<const boost::json::value> elements(&frame, 1);
    if (const auto* object = frame.if_object()) {
        if (const auto* items = object->if_contains("trades"); items != nullptr && items->is_array()) {
            const auto& array = items->get_array();
            elements = std::span<const boost::json::value>(array.data(), array.size());
        }
    }

    std::vector<PublicTrade> trades;
    trades.reserve(elements.size());
    for (const auto& element : elements) {
        if (auto trade = read_lighter_trade(element, now)) {
            trades.push_back(*trade);
        } else if (lg.enabled(util::log::Level::warn)) {
            const std::string message =
                "Lighter trade WS: malformed payload, skipping: " + boost::json::serialize(element);
            lg.warn(message);
        }
    }
    cluster::sort_trades_by_time(trades);
    return trades;
}

void apply_lighter_trade_frame(OrderBookSlot& slot, const std::shared_ptr<std::atomic<bool>>& changed,
                               const boost::json::value& frame, bool is_snapshot, UtcTime now) {
    auto trades = read_lighter_trade_frame(frame, now);
    if (!is_snapshot) {
        if (trades.empty()) return;
        // One lock for the whole frame: its trades land together and wake
        // the interface once.
        auto guard = slot.lock();
        auto* book = guard.live_book();
        if (book == nullptr) return;
        for (const auto& trade : trades) process_trade_alerts(*book, trade);
        publish_book_change(changed);
        return;
    }
    auto guard = slot.lock();
    auto* book = guard.live_book();
    if (book == nullptr) return;
    if (auto request = collect_recent_tape_trades(*book, std::move(trades), now); request && book->cluster_ring) {
        install_cluster_restore(*book->cluster_ring, run_cluster_restore(std::move(*request)));
    }
    publish_book_change(changed);
}

}  // namespace quelt_core::order_book

std::optional<quelt_core::cluster::ClusterView> quelt_core::cluster::build_cluster_view(
    quelt_core::order_book::LiveOrderBook& book) {
    if (!book.cluster_ring) return std::nullopt;
    return build_cluster_view(*book.cluster_ring);
}
