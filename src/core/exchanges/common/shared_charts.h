// src/core/exchanges/common/shared_charts.h
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "core/exchanges/common/chart_session.h"
#include "core/exchanges/types/ws/supervisor.h"
#include "core/util/task.h"

namespace quelt_core::exchanges::common {

// Keys hash with a seed drawn per registry, so pane identifiers chosen to
// collide cannot degrade one registry's map.
class ChartKeyHash {
public:
    ChartKeyHash();
    explicit ChartKeyHash(std::uint64_t seed) : seed_(seed) {}

    std::size_t operator()(const ChartKey& key) const;

private:
    std::uint64_t seed_;
};

// An adapter's running chart sessions, one per chart of a pane. Subscribing
// a chart again replaces its session and unsubscribing stops it: the entry
// owns the session's stream task, and dropping the entry aborts it. The
// shared cells live on while the pane still holds them. Used from the
// interface thread; the mutex is held only for the map operation.
class SharedCharts {
public:
    using Session = types::ws::SupervisedStream<ChartState>;

    SharedCharts() = default;
    SharedCharts(const SharedCharts&) = delete;
    SharedCharts& operator=(const SharedCharts&) = delete;

    // Registers the session under `key` and returns a copy of its handles
    // for the pane. A session already there is replaced (with a warning,
    // since a pane should unsubscribe first) and stopped.
    [[nodiscard]] ChartSessionHandles add(const ChartKey& key, Session session);

    // Stops the session under `key`; an unknown key is ignored.
    void remove(const ChartKey& key);

    [[nodiscard]] bool contains(const ChartKey& key) const;
    [[nodiscard]] std::size_t size() const;

private:
    mutable std::mutex mutex_;
    std::unordered_map<ChartKey, Session, ChartKeyHash> sessions_;
};

}  // namespace quelt_core::exchanges::common
