// src/core/exchanges/types/funding.h
#pragma once

#include <optional>
#include <string>

#include "core/exchanges/types/time_frame.h"
#include "core/util/decimal.h"

namespace quelt_core::exchanges::types {

// A perpetual's current funding: the last rate and, when the venue says,
// when the next payment falls due.
struct FundingInfo {
    util::Decimal rate;
    std::optional<UtcTime> next_funding_time;

    friend bool operator==(const FundingInfo&, const FundingInfo&) = default;
};

// One funding payment an account received (positive) or paid (negative).
struct FundingPayment {
    std::string symbol;
    util::Decimal amount;
    UtcTime time{};

    friend bool operator==(const FundingPayment&, const FundingPayment&) = default;
};

}  // namespace quelt_core::exchanges::types
