// src/core/storage/config/density_marks.h
#pragma once

// The vocabulary of the density screener's mark lists: which side, status
// and event kind a density has, and how a filter marks each of them. The
// stored names are lower case and only those: "Bid" names no side.

#include <array>
#include <cstdint>
#include <string_view>

#include <boost/describe/enum.hpp>

namespace quelt_core::storage::config {

// The book side a density rests on.
enum class Side : std::uint8_t { Bid, Ask };
BOOST_DESCRIBE_ENUM(Side, Bid, Ask)
struct SideRules {
    static constexpr std::array names{std::string_view{"bid"}, std::string_view{"ask"}};
};
SideRules codec_rules(const Side*);

enum class DensityStatus : std::uint8_t { Alive, Reduced, Dead };
BOOST_DESCRIBE_ENUM(DensityStatus, Alive, Reduced, Dead)
struct DensityStatusRules {
    static constexpr std::array names{std::string_view{"alive"}, std::string_view{"reduced"},
                                      std::string_view{"dead"}};
};
DensityStatusRules codec_rules(const DensityStatus*);

enum class DensityEventKind : std::uint8_t { New, Update, Touched, Reduced, Dead, Reappeared };
BOOST_DESCRIBE_ENUM(DensityEventKind, New, Update, Touched, Reduced, Dead, Reappeared)
struct DensityEventKindRules {
    static constexpr std::array names{std::string_view{"new"},     std::string_view{"update"},
                                      std::string_view{"touched"}, std::string_view{"reduced"},
                                      std::string_view{"dead"},    std::string_view{"reappeared"}};
};
DensityEventKindRules codec_rules(const DensityEventKind*);

// A filter's verdict on one side, status or event kind: neutral leaves the
// decision to the other pairs of its list.
enum class FilterMark : std::uint8_t { Neutral, Include, Exclude };
BOOST_DESCRIBE_ENUM(FilterMark, Neutral, Include, Exclude)
struct FilterMarkRules {
    static constexpr std::array names{std::string_view{"neutral"}, std::string_view{"include"},
                                      std::string_view{"exclude"}};
};
FilterMarkRules codec_rules(const FilterMark*);

}  // namespace quelt_core::storage::config
