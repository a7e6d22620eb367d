#include "core/storage/config/screener_filters.h"

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/exchanges/types/stored_form_test_support.h"
#include "core/storage/keys.h"

namespace {

using namespace stored_form_test;
using quelt_core::exchanges::types::ExchangeName;
using quelt_core::exchanges::types::Market;
using quelt_core::storage::BlacklistKey;
using quelt_core::storage::PrintsInstrumentKey;
using quelt_core::storage::config::ActivityTag;
using quelt_core::storage::config::DensityStatus;
using quelt_core::storage::config::FilterMark;
using quelt_core::storage::config::TagMarks;
using quelt_core::storage::config::VisibleExchanges;
using Form = codec::MsgpackRecordForm;

std::string s(std::string_view text) { return to_hex(codec::to_msgpack(std::string(text)).value()); }

const std::vector<std::string> tag_names{"yorsh", "non_yorsh", "unique_ticker", "flat", "has_futures"};
const std::vector<std::string> mark_names{"neutral", "include", "exclude"};

const ReadCase<TagMarks> tag_marks_cases[] = {
    {"two_pairs_in_order", E::ron, "[(yorsh, include), (flat, exclude)]",
     TagMarks{{ActivityTag::Yorsh, FilterMark::Include}, {ActivityTag::Flat, FilterMark::Exclude}}},
    {"tag_twice_kept_twice", E::ron, "[(has_futures, neutral), (has_futures, include),]",
     TagMarks{{ActivityTag::HasFutures, FilterMark::Neutral}, {ActivityTag::HasFutures, FilterMark::Include}}},
    {"every_tag", E::ron,
     "[(yorsh, include), (non_yorsh, include), (unique_ticker, include), (flat, include), (has_futures, include)]",
     TagMarks{{ActivityTag::Yorsh, FilterMark::Include},
              {ActivityTag::NonYorsh, FilterMark::Include},
              {ActivityTag::UniqueTicker, FilterMark::Include},
              {ActivityTag::Flat, FilterMark::Include},
              {ActivityTag::HasFutures, FilterMark::Include}}},
    {"empty", E::ron, "[]", TagMarks{}},
    {"tag_capitalised", E::ron, "[(Yorsh, include)]", {}, K::unknown_variant, "Yorsh", 0, tag_names},
    {"mark_unknown", E::ron, "[(flat, Include)]", {}, K::unknown_variant, "Include", 0, mark_names},
    {"one_element", E::ron, "[(yorsh)]", {}, K::invalid_length, "a tuple of size 2", 1},
    {"three_elements", E::ron, "[(yorsh, include, exclude)]", {}, K::invalid_length, "a tuple of size 2", 3},
};

class ReadTagMarks : public ::testing::TestWithParam<ReadCase<TagMarks>> {};
TEST_P(ReadTagMarks, MatchesTable) { expect_read(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Ron, ReadTagMarks, ::testing::ValuesIn(tag_marks_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ScreenerFilterLists, TagMarksWrittenByLowerCaseNames) {
    const TagMarks marks{{ActivityTag::UniqueTicker, FilterMark::Exclude}};
    EXPECT_EQ(codec::to_ron_compact(marks).value(), "[(unique_ticker,exclude)]");
    EXPECT_EQ(codec::from_ron<TagMarks>(codec::to_ron_pretty(marks).value()).value(), marks);
}

TEST(ScreenerFilterLists, StatusMarkPairIsAnArrayInEitherRecordForm) {
    const std::pair pair{DensityStatus::Reduced, FilterMark::Exclude};
    for (const auto form : {Form::map, Form::array})
        EXPECT_EQ(msgpack_hex(pair, form), "92 " + s("reduced") + " " + s("exclude"));
}

// Stands in for the density filters' field, to show the key and its value.
struct VisibleField {
    VisibleExchanges visible_exchanges;
};
BOOST_DESCRIBE_STRUCT(VisibleField, (), (visible_exchanges))

TEST(ScreenerFilterLists, VisibleExchangesAsPairsOfNames) {
    EXPECT_EQ(msgpack_hex(VisibleField{}), "81 " + s("visible_exchanges") + " 90");
    EXPECT_EQ(msgpack_hex(VisibleField{}, Form::array), "91 90");
    const VisibleExchanges venues{{ExchangeName::Okx, Market::Futures}, {ExchangeName::Binance, Market::Spot}};
    EXPECT_EQ(msgpack_hex(venues),
              "92 92 " + s("Binance") + " " + s("spot") + " 92 " + s("Okx") + " " + s("futures"));
    // Read back whatever order it was written in.
    const auto reversed = "92 92 " + s("Okx") + " " + s("futures") + " 92 " + s("Binance") + " " + s("spot");
    EXPECT_EQ(codec::from_msgpack<VisibleExchanges>(from_hex(reversed)).value(), venues);
}

TEST(ScreenerFilterLists, InstrumentKeysByNameOrPosition) {
    const BlacklistKey key{"BTCUSDT", ExchangeName::Bybit, Market::Futures};
    EXPECT_EQ(msgpack_hex(key), "83 " + s("symbol") + " " + s("BTCUSDT") + " " + s("exchange") + " " + s("Bybit") +
                                    " " + s("market") + " " + s("futures"));
    EXPECT_EQ(msgpack_hex(key, Form::array), "93 " + s("BTCUSDT") + " " + s("Bybit") + " " + s("futures"));
    const std::vector<PrintsInstrumentKey> prints{{"ETHUSDT", ExchangeName::Okx, Market::Spot}, {}};
    EXPECT_TRUE(msgpack_hex(prints).starts_with("92 83 " + s("symbol") + " " + s("ETHUSDT")));
}

TEST(ScreenerFilterLists, TextListAsYamlSequence) {
    EXPECT_EQ(codec::to_yaml(std::vector<std::string>{}).value(), "[]\n");
    const std::vector<std::string> list{"BTCUSDT", "true", "1.5", ""};
    const auto yaml = codec::to_yaml(list).value();
    EXPECT_EQ(codec::from_yaml<std::vector<std::string>>(yaml).value(), list) << yaml;
}

}  // namespace
