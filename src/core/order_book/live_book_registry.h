// src/core/order_book/live_book_registry.h
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/order_book/live_order_book.h"

namespace quelt_core::order_book {

// The 16 bytes of the subscribing pane's UUID.
using SubscriberPaneId = std::array<std::uint8_t, 16>;

// One pane's subscription to one market's book. Several entries may name
// the same symbol and account: every pane that shows the market has its own.
struct LiveBookEntry {
    std::string symbol;
    // The connection's API key, for books that overlay an account's orders.
    std::optional<std::string> account_key;
    SubscriberPaneId pane_id{};
    std::uint64_t instance = 0;
    BookChangeFlag changed = make_book_change_flag();
    std::shared_ptr<OrderBookSlot> book = OrderBookSlot::make();
};

// An adapter's shared live books behind one lock. The lock is held only for
// the list operation; books are reached through their own slots.
class LiveBookRegistry {
public:
    void add(LiveBookEntry entry) {
        std::lock_guard lock(mutex_);
        entries_.push_back(std::move(entry));
    }

    // Removes every entry of that pane instance whose account key equals
    // `account_key` (two absent keys are equal; absent never equals
    // present). Returns how many went; their books are released after the
    // lock, so a large book's teardown does not hold up other readers.
    std::size_t remove_subscriber(const SubscriberPaneId& pane_id, std::uint64_t instance,
                                  const std::optional<std::string>& account_key) {
        std::vector<LiveBookEntry> removed;
        {
            std::lock_guard lock(mutex_);
            std::vector<LiveBookEntry> kept;
            kept.reserve(entries_.size());
            for (auto& e : entries_) {
                const bool match = e.pane_id == pane_id && e.instance == instance && e.account_key == account_key;
                (match ? removed : kept).push_back(std::move(e));
            }
            entries_ = std::move(kept);
        }
        return removed.size();
    }

    // Runs `f(const std::vector<LiveBookEntry>&)` under the lock.
    template <class F>
    decltype(auto) visit(F&& f) const {
        std::lock_guard lock(mutex_);
        return std::forward<F>(f)(std::as_const(entries_));
    }

    [[nodiscard]] std::size_t size() const {
        std::lock_guard lock(mutex_);
        return entries_.size();
    }

private:
    mutable std::mutex mutex_;
    std::vector<LiveBookEntry> entries_;
};

// Which books a registry walk reaches: only those streams may write into,
// or every book a slot holds (held ones included).
enum class BookReach : std::uint8_t { Live, Any };

// The walk every account operation shares: the registry lock for the whole
// walk, one slot lock at a time, only the account's entries (of `symbol`
// when given) whose slot holds a book the walk reaches. `step(entry, book)`
// runs with the slot locked; the entry's change is published before the
// slot is let go, even when the step only read, so the pane never misses
// what the step did.
template <class Step>
void visit_account_books(const LiveBookRegistry& registry, std::string_view account_key,
                         std::optional<std::string_view> symbol, BookReach reach, Step&& step) {
    registry.visit([&](const std::vector<LiveBookEntry>& entries) {
        for (const auto& entry : entries) {
            if (!entry.account_key || *entry.account_key != account_key) continue;
            if (symbol && entry.symbol != *symbol) continue;
            if (!entry.book) continue;
            auto guard = entry.book->lock();
            LiveOrderBook* book = reach == BookReach::Live ? guard.live_book() : guard.book();
            if (!book) continue;
            step(entry, *book);
            publish_book_change(entry.changed);
        }
    });
}

}  // namespace quelt_core::order_book
