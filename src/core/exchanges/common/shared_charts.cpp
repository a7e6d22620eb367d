// src/core/exchanges/common/shared_charts.cpp
#include "core/exchanges/common/shared_charts.h"

#include <optional>
#include <random>
#include <utility>

#include "core/util/log.h"

namespace quelt_core::exchanges::common {

namespace {

std::uint64_t mix(std::uint64_t h, std::uint64_t v) {
    // splitmix64's finaliser over the running value.
    std::uint64_t z = h ^ (v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

std::uint64_t random_seed() {
    std::random_device device;
    return (std::uint64_t{device()} << 32) ^ device();
}

}  // namespace

ChartKeyHash::ChartKeyHash() : seed_(random_seed()) {}

std::size_t ChartKeyHash::operator()(const ChartKey& key) const {
    std::uint64_t h = seed_;
    for (std::size_t half = 0; half < 2; ++half) {
        std::uint64_t word = 0;
        for (std::size_t i = 0; i < 8; ++i) word = (word << 8) | key.pane_id[half * 8 + i];
        h = mix(h, word);
    }
    h = mix(h, key.instance);
    h = mix(h, static_cast<std::uint64_t>(key.slot));
    return static_cast<std::size_t>(h);
}

ChartSessionHandles SharedCharts::add(const ChartKey& key, Session session) {
    ChartSessionHandles for_caller = session.handles;
    std::optional<Session> replaced;
    {
        std::lock_guard lock(mutex_);
        auto [it, inserted] = sessions_.try_emplace(key, std::move(session));
        if (!inserted) replaced.emplace(std::exchange(it->second, std::move(session)));
    }
    if (replaced) {
        static auto& lg = util::log::logger("quelt_core::exchanges::common::charts");
        lg.warn("SharedCharts::add: занятый слот — заменяю прежнюю сессию", {{"slot", chart_slot_name(key.slot)}});
        // Dropping the old entry aborts its stream task.
        replaced.reset();
    }
    return for_caller;
}

void SharedCharts::remove(const ChartKey& key) {
    std::lock_guard lock(mutex_);
    sessions_.erase(key);
}

bool SharedCharts::contains(const ChartKey& key) const {
    std::lock_guard lock(mutex_);
    return sessions_.contains(key);
}

std::size_t SharedCharts::size() const {
    std::lock_guard lock(mutex_);
    return sessions_.size();
}

}  // namespace quelt_core::exchanges::common
