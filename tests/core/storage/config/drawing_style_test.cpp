#include "core/storage/config/drawing_style.h"

#include <chrono>
#include <limits>
#include <map>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "core/exchanges/types/stored_form_test_support.h"
#include "core/storage/data/cache_records.h"

namespace {

using namespace stored_form_test;
using namespace std::chrono;
using quelt_core::exchanges::types::UtcTime;
using quelt_core::storage::config::DrawingStyle;
using quelt_core::storage::config::LineStyle;
using quelt_core::storage::config::ThemedColor;
using quelt_core::storage::data::DateTime;
using quelt_core::storage::data::DrawingPoint;
using quelt_core::util::Decimal;
namespace drawing_color = quelt_core::storage::config::drawing_color;
using Form = codec::MsgpackRecordForm;

std::string s(std::string_view text) { return to_hex(codec::to_msgpack(std::string(text)).value()); }

constexpr auto march_first = sys_days{2024y / March / 1};
DrawingPoint point(nanoseconds since_midnight, std::string_view price) {
    return DrawingPoint{DateTime{UtcTime{march_first + since_midnight}}, *Decimal::parse(price)};
}
const DrawingPoint half_second = point(12h + 500ms, "65000.5");

const ReadCase<DrawingPoint> point_cases[] = {
    {"utc_with_fraction", E::yaml, "time: 2024-03-01T12:00:00.5Z\nprice: '65000.5'\n", half_second},
    {"offset_converted_to_utc", E::yaml, "time: 2024-03-01T15:00:00.500+03:00\nprice: '65000.5'\n", half_second},
    {"plain_number_price", E::yaml, "price: 65000.5\ntime: 2024-03-01T12:00:00.5Z\nnote: x\n", half_second},
    {"without_price", E::yaml, "time: 2024-03-01T12:00:00Z\n", {}, K::missing_field, "price"},
    {"without_both", E::yaml, "note: x\n", {}, K::missing_field, "time"},
    {"empty", E::yaml, "", {}, K::missing_field, "time"},
    {"null", E::yaml, "~", {}, K::missing_field, "time"},
    {"time_twice", E::yaml, "time: 2024-03-01T12:00:00Z\ntime: 2024-03-01T12:00:00Z\n", {}, K::duplicate_field,
     "time"},
    {"time_not_a_date", E::yaml, "time: yesterday\nprice: '1'\n", {}, K::custom, "invalid date"},
    {"sequence", E::yaml, "[a, b]", {}, K::invalid_type, "struct DrawingPoint"},
};

class ReadDrawingPointYaml : public ::testing::TestWithParam<ReadCase<DrawingPoint>> {};
TEST_P(ReadDrawingPointYaml, MatchesTable) { expect_read(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Cases, ReadDrawingPointYaml, ::testing::ValuesIn(point_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DrawingPointStoredForm, YamlRoundTripAndAliases) {
    const auto yaml = codec::to_yaml(half_second).value();
    EXPECT_EQ(yaml, "time: 2024-03-01T12:00:00.500Z\nprice: '65000.5'\n");
    EXPECT_EQ(codec::from_yaml<DrawingPoint>(yaml).value(), half_second);
    const auto anchored = codec::from_yaml<std::map<std::string, DrawingPoint>>(
        "a: &p {time: 2024-03-01T12:00:00.5Z, price: '65000.5'}\nb: *p\n");
    ASSERT_TRUE(anchored) << anchored.error().to_string();
    EXPECT_EQ(anchored->at("b"), half_second);
    const auto null_anchor = codec::from_yaml<std::map<std::string, DrawingPoint>>("from: null\n");
    ASSERT_FALSE(null_anchor);
    EXPECT_EQ(null_anchor.error().kind, K::missing_field);
    EXPECT_EQ(null_anchor.error().key, "time");
}

TEST(DrawingPointStoredForm, MessagePackTimeWithFractionGroups) {
    EXPECT_EQ(msgpack_hex(point(12h + 30min, "1")),
              "82 " + s("time") + " " + s("2024-03-01T12:30:00Z") + " " + s("price") + " " + s("1"));
    EXPECT_EQ(msgpack_hex(point(250ms, "0.5"), Form::array),
              "92 " + s("2024-03-01T00:00:00.250Z") + " " + s("0.5"));
    EXPECT_EQ(msgpack_hex(point(1us, "-3"), Form::array), "92 " + s("2024-03-01T00:00:00.000001Z") + " " + s("-3"));
}

const DrawingStyle custom_dashed{drawing_color::Custom{1.0F, 0.25F, 0.0F, 0.5F}, 2.0F, LineStyle::Dashed};
const DrawingStyle themed_dotted{drawing_color::Themed{ThemedColor::CrosshairLine}, 1.5F, LineStyle::Dotted};

TEST(DrawingStyleStoredForm, YamlTagsTheColourVariant) {
    const auto custom = codec::to_yaml(custom_dashed).value();
    EXPECT_EQ(custom, "color: !Custom\n  r: 1.0\n  g: 0.25\n  b: 0.0\n  a: 0.5\nwidth: 2.0\nstyle: Dashed\n");
    const auto themed = codec::to_yaml(themed_dotted).value();
    EXPECT_EQ(themed, "color: !Themed CrosshairLine\nwidth: 1.5\nstyle: Dotted\n");
    EXPECT_EQ(codec::from_yaml<DrawingStyle>(custom).value(), custom_dashed);
    EXPECT_EQ(codec::from_yaml<DrawingStyle>(themed).value(), themed_dotted);
}

TEST(DrawingStyleStoredForm, YamlNonFiniteWidths) {
    for (const auto& [width, text] : {std::pair{std::numeric_limits<float>::infinity(), "width: .inf\n"},
                                      std::pair{-std::numeric_limits<float>::infinity(), "width: -.inf\n"},
                                      std::pair{std::numeric_limits<float>::quiet_NaN(), "width: .nan\n"}}) {
        DrawingStyle style = themed_dotted;
        style.width = width;
        const auto yaml = codec::to_yaml(style).value();
        EXPECT_NE(yaml.find(text), std::string::npos) << yaml;
    }
}

TEST(DrawingStyleStoredForm, MessagePackColourAsOneEntryMap) {
    EXPECT_EQ(msgpack_hex(themed_dotted), "83 " + s("color") + " 81 " + s("Themed") + " " + s("CrosshairLine") + " " +
                                              s("width") + " ca 3f c0 00 00 " + s("style") + " " + s("Dotted"));
    DrawingStyle text_solid{drawing_color::Themed{ThemedColor::Text}, 1.0F, LineStyle::Solid};
    EXPECT_EQ(msgpack_hex(text_solid, Form::array),
              "93 81 " + s("Themed") + " " + s("Text") + " ca 3f 80 00 00 " + s("Solid"));
    EXPECT_EQ(msgpack_hex(custom_dashed, Form::array),
              "93 81 " + s("Custom") + " 94 ca 3f 80 00 00 ca 3e 80 00 00 ca 00 00 00 00 ca 3f 00 00 00 ca 40 00 00 00 " +
                  s("Dashed"));
    EXPECT_EQ(msgpack_hex(custom_dashed), "83 " + s("color") + " 81 " + s("Custom") + " 84 " + s("r") +
                                              " ca 3f 80 00 00 " + s("g") + " ca 3e 80 00 00 " + s("b") +
                                              " ca 00 00 00 00 " + s("a") + " ca 3f 00 00 00 " + s("width") +
                                              " ca 40 00 00 00 " + s("style") + " " + s("Dashed"));
    for (const auto form : {Form::map, Form::array})
        for (const auto& style : {custom_dashed, themed_dotted})
            EXPECT_EQ(codec::from_msgpack<DrawingStyle>(codec::to_msgpack(style, {form}).value()).value(), style);
}

}  // namespace
