// src/core/exchanges/types/account_list.h
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/exchanges/types/user_data_state.h"
#include "core/util/data_changed.h"

namespace quelt_core::exchanges::types {

// A text an adapter leaves for the user (a refusal, a failure), with the
// venue's code when it gave one.
struct Notice {
    std::int64_t code = -1;  // -1: the venue gave no code
    std::string text;

    friend bool operator==(const Notice&, const Notice&) = default;
};

// The notices an adapter's background work leaves for the interface. The
// pending flag lets the interface's tick skip the lock when nothing waits.
class NoticeQueue {
public:
    // Queues the notice, then raises the pending flag and wakes the interface.
    void put(Notice notice) {
        {
            std::lock_guard lock(mutex_);
            notices_.push_back(std::move(notice));
        }
        pending_.store(true);
        util::wake_ui_once();
    }

    // Every queued notice, oldest first; empty when the flag was not raised.
    [[nodiscard]] std::vector<Notice> take() {
        if (!pending_.exchange(false)) return {};
        return drain();
    }

    // Every queued notice whatever the flag says, for adapters that poll
    // their queue directly.
    [[nodiscard]] std::vector<Notice> drain() {
        std::lock_guard lock(mutex_);
        return std::exchange(notices_, {});
    }

private:
    std::mutex mutex_;
    std::vector<Notice> notices_;
    std::atomic<bool> pending_{false};
};

// The accounts connected to one adapter, in the order they were added, and
// how their changes reach the interface thread without it ever waiting for a
// stream. `Record` is the venue's account record; it has at least
// `std::string key` (the account's API key) and `UserDataHandles handles`,
// and dropping it stops the account's user-data task.
//
// Lock order: this list before any account's slot. The interface thread
// waits for the list (held only briefly) but only tries a slot.
template <class Record>
class AccountList {
public:
    // Appends an account; the venue's connect path decides whether a key
    // may come twice.
    void add(Record record) {
        {
            std::lock_guard lock(mutex_);
            records_.push_back(std::move(record));
        }
        accounts_changed_.store(true);
    }

    // Appends an account in place of every record with its key: their
    // states are retired and the records dropped, which stops their streams.
    void add_replacing(Record record) {
        {
            std::lock_guard lock(mutex_);
            remove_records(record.key);
            records_.push_back(std::move(record));
        }
        accounts_changed_.store(true);
    }

    // New shared references to the first account with `key` (byte for byte).
    [[nodiscard]] std::optional<UserDataHandles> account_handles(std::string_view key) const {
        std::lock_guard lock(mutex_);
        for (const auto& r : records_)
            if (r.key == key) return r.handles;
        return std::nullopt;
    }

    [[nodiscard]] std::vector<std::string> connected_api_keys() const {
        std::lock_guard lock(mutex_);
        std::vector<std::string> keys;
        keys.reserve(records_.size());
        for (const auto& r : records_) keys.push_back(r.key);
        return keys;
    }

    // Every account's key with whether its state is Live. Waits for each
    // slot: a stream holds it only to publish one state.
    [[nodiscard]] std::vector<std::pair<std::string, bool>> connected_accounts() const {
        std::lock_guard lock(mutex_);
        std::vector<std::pair<std::string, bool>> out;
        out.reserve(records_.size());
        for (const auto& r : records_) out.emplace_back(r.key, r.handles.slot->tag() == ws::SlotTag::Live);
        return out;
    }

    // True when the list changed or any account's state was published or
    // retired since the last call; takes every flag either way, so each
    // raise is reported once.
    [[nodiscard]] bool take_accounts_changed() {
        bool changed = accounts_changed_.exchange(false);
        std::lock_guard lock(mutex_);
        for (const auto& r : records_) changed = r.handles.state_changed->exchange(false) || changed;
        return changed;
    }

    // The interface's take of one account's changed parts; never waits for
    // the slot.
    [[nodiscard]] std::optional<UserDataState> take_account_update(std::string_view key) const {
        std::lock_guard lock(mutex_);
        for (const auto& r : records_)
            if (r.key == key) return take_user_data_update(r.handles);
        return std::nullopt;
    }

    // Removes every account with `key`, retiring their states, and
    // remembers the key. Always true.
    bool remove_auth(std::string_view key) {
        bool removed = false;
        {
            std::lock_guard lock(mutex_);
            removed_keys_.emplace(key);
            removed = remove_records(key);
        }
        if (removed) accounts_changed_.store(true);
        return true;
    }

    // Whether remove_auth was ever called with `key`.
    [[nodiscard]] bool was_removed(std::string_view key) const {
        std::lock_guard lock(mutex_);
        return removed_keys_.contains(std::string(key));
    }

    // Runs `f(const std::vector<Record>&)` under the list's lock, for venue
    // operations that read more of their records than this class knows.
    template <class F>
    decltype(auto) visit(F&& f) const {
        std::lock_guard lock(mutex_);
        return std::forward<F>(f)(std::as_const(records_));
    }

private:
    // Under the lock. Keeps the order of the others.
    bool remove_records(std::string_view key) {
        bool removed = false;
        for (auto it = records_.begin(); it != records_.end();) {
            if (it->key != key) {
                ++it;
                continue;
            }
            ws::retire_stream_slot(it->handles);
            it = records_.erase(it);
            removed = true;
        }
        return removed;
    }

    mutable std::mutex mutex_;
    std::vector<Record> records_;
    std::set<std::string, std::less<>> removed_keys_;
    std::atomic<bool> accounts_changed_{false};
};

// The latest ticker values a venue's ticker stream wrote, by symbol, and how
// the interface takes them. `Value` is the venue-neutral ticker record.
template <class Value>
class TickerSlot {
public:
    using Map = std::unordered_map<std::string, Value>;

    // The stream's write: `f(std::optional<Map>&)` under the lock, then the
    // changed flag and a wake.
    template <class F>
    void write(F&& f) {
        {
            std::lock_guard lock(mutex_);
            std::forward<F>(f)(map_);
        }
        changed_.store(true);
        util::wake_ui_once();
    }

    // The interface's take that never waits: an empty map when nothing was
    // raised, or while the stream holds the slot (the flag stays raised for
    // the next tick); absent when no map was ever written; else the map,
    // leaving an empty one behind.
    [[nodiscard]] std::optional<Map> try_take() {
        if (!changed_.load()) return Map{};
        std::unique_lock lock(mutex_, std::try_to_lock);
        if (!lock.owns_lock()) return Map{};
        if (!changed_.exchange(false)) return Map{};
        if (!map_) return std::nullopt;
        return std::exchange(*map_, Map{});
    }

    // The take that waits for the lock: the map when the flag was raised
    // (an empty one left behind), else an empty map.
    [[nodiscard]] Map take_waiting() {
        if (!changed_.exchange(false)) return {};
        std::lock_guard lock(mutex_);
        if (!map_) return {};
        return std::exchange(*map_, Map{});
    }

    // A copy of the whole map, which stays in place.
    [[nodiscard]] std::optional<Map> copy() const {
        std::lock_guard lock(mutex_);
        return map_;
    }

private:
    mutable std::mutex mutex_;
    std::optional<Map> map_;
    std::atomic<bool> changed_{false};
};

}  // namespace quelt_core::exchanges::types
