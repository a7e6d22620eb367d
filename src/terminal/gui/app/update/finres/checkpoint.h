// src/terminal/gui/app/update/finres/checkpoint.h
#pragma once

// The financial-results checkpoint: every account's realised result folded
// up to a watermark, so that a start folds only the trade-log entries after
// it. A checkpoint that cannot be used is simply rebuilt, so its load never
// reports anything.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/describe/class.hpp>

#include "core/codec/record_codec.h"
#include "core/exchanges/types/exchange.h"
#include "core/storage/data/cache_records.h"
#include "core/storage/io.h"
#include "core/util/decimal.h"

namespace quelt_terminal::gui::app::update::finres {

inline constexpr std::string_view finres_checkpoint_path = "data/finres_checkpoint.ron";
// The only version this build reads.
inline constexpr std::uint32_t finres_checkpoint_version = 1;

// Weighted-average cost of one spot symbol held.
struct SpotWac {
    quelt_core::util::Decimal cost;
    quelt_core::util::Decimal qty;

    friend bool operator==(const SpotWac&, const SpotWac&) = default;
};
BOOST_DESCRIBE_STRUCT(SpotWac, (), (cost, qty))

// One account's realised result.
struct RealizedFold {
    quelt_core::util::Decimal signed_pnl;
    quelt_core::util::Decimal fee;
    std::uint64_t signed_points = 0;
    std::map<std::string, SpotWac> spot;

    friend bool operator==(const RealizedFold&, const RealizedFold&) = default;
};
BOOST_DESCRIBE_STRUCT(RealizedFold, (), (signed_pnl, fee, signed_points, spot))

// The venue market and the API key of the account's connection.
using AccountKey = std::pair<quelt_core::exchanges::types::Exchange, std::string>;

struct FinResCheckpoint {
    // A stored record without it reads as 0.
    std::uint32_t version = 0;
    quelt_core::storage::data::DateTime watermark;
    std::vector<std::pair<AccountKey, RealizedFold>> accounts;

    friend bool operator==(const FinResCheckpoint&, const FinResCheckpoint&) = default;
};
BOOST_DESCRIBE_STRUCT(FinResCheckpoint, (), (version, watermark, accounts))

struct FinResCheckpointRules {
    static constexpr std::array defaulted{std::string_view{"version"}};
};
FinResCheckpointRules codec_rules(const FinResCheckpoint*);

// The stored checkpoint when it reads and its version is 1; otherwise none,
// silently, with the file left as it is.
[[nodiscard]] std::optional<FinResCheckpoint> load_finres_checkpoint();

[[nodiscard]] quelt_core::storage::StorageResult<void> save_finres_checkpoint(const FinResCheckpoint& checkpoint);

}  // namespace quelt_terminal::gui::app::update::finres

QUELT_DECLARE_RECORD_CODEC(quelt_terminal::gui::app::update::finres::FinResCheckpoint, ron)
