// src/core/storage/config/panes/analysis.h
#pragma once

// The analysis-pane defaults of the settings: the periods, in seconds, at
// which account activity is taken in, flushed to disk and the equity
// recorded.

#include <cstdint>
#include <string_view>

#include <boost/describe/class.hpp>

namespace quelt_core::storage::config {

struct AnalysisConfig {
    std::uint64_t ingest_interval_sec = 5;
    std::uint64_t flush_interval_sec = 30;
    std::uint64_t equity_snapshot_sec = 300;

    friend bool operator==(const AnalysisConfig&, const AnalysisConfig&) = default;
};
BOOST_DESCRIBE_STRUCT(AnalysisConfig, (), (ingest_interval_sec, flush_interval_sec, equity_snapshot_sec))

struct AnalysisConfigRules {
    static constexpr std::string_view name = "Analysis";
    static constexpr bool all_defaults = true;
};
AnalysisConfigRules codec_rules(const AnalysisConfig*);

}  // namespace quelt_core::storage::config
