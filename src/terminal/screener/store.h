// src/terminal/screener/store.h
#pragma once

// The screener's signal store: what the screener hub keeps from the feed and
// the screener views read. One mutex over all three collections, so a view
// sees them consistent with each other.

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "core/util/message_queue.h"

namespace quelt_terminal::screener {

// One item of the feed; its fields come with the feed's own records.
struct ScreenerItem {};

// A collection that keeps at most `limit` items; its room is taken up front.
template <class T>
struct BoundedCollection {
    explicit BoundedCollection(std::size_t limit) : limit(limit) { items.reserve(limit); }

    std::vector<T> items;
    std::size_t limit;
};

inline constexpr std::size_t densities_limit = 500;
inline constexpr std::size_t signals_limit = 20'000;
inline constexpr std::size_t notices_limit = 2'000;

struct ScreenerStore {
    std::mutex mutex;
    BoundedCollection<ScreenerItem> densities{densities_limit};
    BoundedCollection<ScreenerItem> signals{signals_limit};
    BoundedCollection<ScreenerItem> notices{notices_limit};
};

// What the feed hands to the hub; sending never waits.
struct ScreenerFeedMessage {};
using ScreenerFeedQueue = quelt_core::util::MessageQueue<ScreenerFeedMessage>;

// The two ends of the unbounded channel from the feed to the hub.
struct ScreenerFeedSender {
    std::shared_ptr<ScreenerFeedQueue> queue;
};
struct ScreenerFeedReceiver {
    std::shared_ptr<ScreenerFeedQueue> queue;
};

struct ScreenerFeedChannel {
    ScreenerFeedSender sender;
    ScreenerFeedReceiver receiver;
};

[[nodiscard]] inline ScreenerFeedChannel make_screener_feed_channel() {
    auto queue = std::make_shared<ScreenerFeedQueue>();
    return {ScreenerFeedSender{queue}, ScreenerFeedReceiver{queue}};
}

}  // namespace quelt_terminal::screener
