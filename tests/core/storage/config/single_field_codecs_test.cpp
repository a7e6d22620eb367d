// tests/core/storage/config/single_field_codecs_test.cpp
// Single values that records owned elsewhere store: a screener filter's
// mark, an order-book pane's arbitrage direction, a pane's cloud link, and
// the label of the interface language.

#include <optional>
#include <string>
#include <utility>

#include <boost/describe/class.hpp>
#include <boost/uuid/uuid.hpp>
#include <gtest/gtest.h>

#include "core/exchanges/types/stored_form_test_support.h"
#include "core/storage/config/density_marks.h"
#include "core/storage/config/general.h"
#include "core/storage/config/settings_enums.h"
#include "core/storage/data/connection.h"

namespace quelt_test::single_field {

// A record holding a cloud link the way a recurring-orders pane does.
struct CloudLinked {
    std::optional<boost::uuids::uuid> cloud_id;
    bool operator==(const CloudLinked&) const = default;
};
BOOST_DESCRIBE_STRUCT(CloudLinked, (), (cloud_id))

}  // namespace quelt_test::single_field

namespace {

using namespace stored_form_test;
namespace config = quelt_core::storage::config;
using quelt_test::single_field::CloudLinked;

TEST(FilterMarkStoredForm, PairWritesItemThenMarkAsShortTexts) {
    EXPECT_EQ(msgpack_hex(std::pair{config::DensityStatus::Reduced, config::FilterMark::Exclude}),
              "92 a7 72 65 64 75 63 65 64 a7 65 78 63 6c 75 64 65");
    EXPECT_EQ(msgpack_hex(config::FilterMark::Neutral), "a7 6e 65 75 74 72 61 6c");
    EXPECT_EQ(msgpack_hex(config::FilterMark::Include), "a7 69 6e 63 6c 75 64 65");
}

const std::vector<std::string> directions{"Buy", "Sell"};

const ReadCase<config::ArbitrageDirection> direction_cases[] = {
    {"ron_sell", E::ron, "Sell", config::ArbitrageDirection::Sell},
    {"ron_buy", E::ron, "Buy", config::ArbitrageDirection::Buy},
    {"ron_lower_case", E::ron, "sell", {}, K::unknown_variant, "sell", 0, directions},
    {"ron_other_name", E::ron, "Hold", {}, K::unknown_variant, "Hold", 0, directions},
};

class ReadArbitrageDirection : public ::testing::TestWithParam<ReadCase<config::ArbitrageDirection>> {};
TEST_P(ReadArbitrageDirection, MatchesTable) { expect_read(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Cases, ReadArbitrageDirection, ::testing::ValuesIn(direction_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ArbitrageDirectionStoredForm, RonErrorNamesTheEnumeration) {
    const auto r = codec::from_ron<config::ArbitrageDirection>("sell");
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().to_string().find("in enum `ArbitrageDirection`"), std::string::npos) << r.error().to_string();
}

TEST(CloudLinkStoredForm, AbsentIsNilOrNoneAndPresentIsBytesOrLowerCaseText) {
    const boost::uuids::uuid id{{0x67, 0xE5, 0x50, 0x44, 0x10, 0xB1, 0x42, 0x6F, 0x92, 0x47, 0xBB, 0x68, 0x0E, 0x5F,
                                 0xE0, 0xC8}};
    EXPECT_EQ(msgpack_hex(CloudLinked{}), "81 a8 63 6c 6f 75 64 5f 69 64 c0");
    EXPECT_EQ(msgpack_hex(CloudLinked{id}),
              "81 a8 63 6c 6f 75 64 5f 69 64 c4 10 67 e5 50 44 10 b1 42 6f 92 47 bb 68 0e 5f e0 c8");
    EXPECT_EQ(codec::to_ron_pretty(CloudLinked{}).value(), "(\r\n    cloud_id: None,\r\n)");
    EXPECT_EQ(codec::to_ron_pretty(CloudLinked{id}).value(),
              "(\r\n    cloud_id: Some(\"67e55044-10b1-426f-9247-bb680e5fe0c8\"),\r\n)");
    for (const auto& linked : {CloudLinked{}, CloudLinked{id}}) {
        EXPECT_EQ(decode<CloudLinked>(E::msgpack, msgpack_hex(linked)).value(), linked);
        EXPECT_EQ(codec::from_ron<CloudLinked>(codec::to_ron_pretty(linked).value()).value(), linked);
    }
}

TEST(LanguageLabel, EachLanguageNamedInItself) {
    EXPECT_EQ(config::language_display_text(config::Language::English), "English");
    EXPECT_EQ(config::language_display_text(config::Language::Russian), "Русский");
}

}  // namespace
