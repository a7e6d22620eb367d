// The window size under "size" in the window state files, in the text
// encodings: 32-bit floats that read back exactly, the special values in
// YAML's own spelling, RON's optional record name.

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <boost/describe/class.hpp>
#include <gtest/gtest.h>

#include "core/exchanges/types/stored_form_test_support.h"
#include "core/storage/config/window_size.h"

namespace saved {

// The shape of every saved window around its size.
struct SavedWindow {
    bool maximized = false;
    quelt_core::storage::config::WindowSize size;
    friend bool operator==(const SavedWindow&, const SavedWindow&) = default;
};
BOOST_DESCRIBE_STRUCT(SavedWindow, (), (maximized, size))

}  // namespace saved

namespace {

using namespace stored_form_test;
using quelt_core::storage::config::WindowSize;
using saved::SavedWindow;

constexpr float inf = std::numeric_limits<float>::infinity();

TEST(WindowSizeYaml, WritesWidthThenHeightAndReadsTheSameFloats) {
    const SavedWindow w{false, {1280.0F, 800.0F}};
    const auto yaml = codec::to_yaml(w).value();
    EXPECT_EQ(yaml, "maximized: false\nsize:\n  width: 1280.0\n  height: 800.0\n");
    EXPECT_EQ(codec::from_yaml<SavedWindow>(yaml).value(), w);
}

TEST(WindowSizeYaml, FloatsInTheShortestTextThatReadsBack) {
    struct Case { WindowSize size; std::string yaml; };
    const Case cases[] = {
        {{inf, 720.0F}, "width: .inf\nheight: 720.0\n"},
        {{-inf, 0.1F}, "width: -.inf\nheight: 0.1\n"},
        {{std::nanf(""), 1e-7F}, ""},
        {{3.4028235e38F, 1.17549435e-38F}, ""},
        {{0.3F, 1.0F / 3.0F}, ""},
    };
    for (const auto& c : cases) {
        const auto yaml = codec::to_yaml(c.size).value();
        if (!c.yaml.empty()) {
            EXPECT_EQ(yaml, c.yaml);
        }
        if (std::isnan(c.size.width)) {
            EXPECT_TRUE(yaml.starts_with("width: .nan\n")) << yaml;
        }
        const auto back = codec::from_yaml<WindowSize>(yaml).value();
        EXPECT_EQ(std::isnan(back.width), std::isnan(c.size.width)) << yaml;
        if (!std::isnan(c.size.width)) {
            EXPECT_EQ(back, c.size) << yaml;
        }
        EXPECT_EQ(back.height, c.size.height) << yaml;
    }
}

const WindowSize hd{1280.0F, 720.0F};

const ReadCase<WindowSize> text_cases[] = {
    {"yaml_height_only", E::yaml, "height: 720\n", {}, K::missing_field, "width"},
    {"yaml_empty", E::yaml, "", {}, K::missing_field, "width"},
    // A null reads as an empty mapping, so it too lacks the width.
    {"yaml_tilde", E::yaml, "~\n", {}, K::missing_field, "width"},
    {"yaml_null", E::yaml, "null\n", {}, K::missing_field, "width"},
    {"yaml_width_twice", E::yaml, "width: 1\nwidth: 2\nheight: 3\n", {}, K::duplicate_field, "width"},
    {"yaml_unknown_key_skipped", E::yaml, "scale: [1, 2]\nheight: 720\nwidth: 1280\n", hd},
    {"yaml_sequence", E::yaml, "[1280, 720]\n", {}, K::invalid_type, "struct Size"},
    {"yaml_scalar", E::yaml, "big\n", {}, K::invalid_type, "struct Size"},
    {"ron_in_order", E::ron, "(width: 1280.0, height: 720.0)", hd},
    {"ron_named_reversed", E::ron, "Size(height: 720.0, width: 1280.0)", hd},
    {"ron_unknown_field_skipped", E::ron, "(width: 1280.0, dpi: (1, 2), height: 720.0)", hd},
    {"ron_height_missing", E::ron, "(width: 1280.0)", {}, K::missing_field, "height"},
    {"ron_width_twice", E::ron, "(width: 1.0, width: 2.0, height: 3.0)", {}, K::duplicate_field, "width"},
    {"ron_other_record_name", E::ron, "Window(width: 1280.0, height: 720.0)", {}, K::syntax, ""},
};

class ReadWindowSizeText : public ::testing::TestWithParam<ReadCase<WindowSize>> {};
TEST_P(ReadWindowSizeText, MatchesTable) { expect_read(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Cases, ReadWindowSizeText, ::testing::ValuesIn(text_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WindowSizeRon, WritesBothFieldsAsFloatsAndReadsThemBack) {
    const auto ron = codec::to_ron_pretty(SavedWindow{true, hd}).value();
    EXPECT_NE(ron.find("size: (\r\n        width: 1280.0,\r\n        height: 720.0,\r\n    )"), std::string::npos) << ron;
    EXPECT_EQ(codec::from_ron<SavedWindow>(ron).value(), (SavedWindow{true, hd}));
}

TEST(WindowSizeMsgpack, SizeKeyThenAMapOfTwoFloat32sOrAnArray) {
    const SavedWindow w{false, hd};
    const std::string size_map = "82 a5 77 69 64 74 68 ca 44 a0 00 00 a6 68 65 69 67 68 74 ca 44 34 00 00";
    EXPECT_EQ(msgpack_hex(w), "82 a9 6d 61 78 69 6d 69 7a 65 64 c2 a4 73 69 7a 65 " + size_map);
    EXPECT_EQ(msgpack_hex(w, codec::MsgpackRecordForm::array), "92 c2 92 ca 44 a0 00 00 ca 44 34 00 00");
}

}  // namespace
