#include <string>

#include <gtest/gtest.h>

#include "core/exchanges/types/stored_form_test_support.h"
#include "core/storage/config/window_size.h"

namespace {

using namespace stored_form_test;
using quelt_core::storage::config::WindowSize;

const WindowSize hd{1280.0F, 720.0F};

TEST(WindowSizeStoredForm, WritesFloat32InBothForms) {
    EXPECT_EQ(msgpack_hex(hd), "82 a5 77 69 64 74 68 ca 44 a0 00 00 a6 68 65 69 67 68 74 ca 44 34 00 00");
    EXPECT_EQ(msgpack_hex(hd, codec::MsgpackRecordForm::array), "92 ca 44 a0 00 00 ca 44 34 00 00");
    EXPECT_EQ(codec::from_yaml<WindowSize>(codec::to_yaml(hd).value()).value(), hd);
    EXPECT_EQ(codec::from_ron<WindowSize>(codec::to_ron_pretty(hd).value()).value(), hd);
}

const std::string size_fields = "struct Size with 2 elements";

const ReadCase<WindowSize> read_cases[] = {
    {"array_of_float32", E::msgpack, "92 ca 44 a0 00 00 ca 44 34 00 00", hd},
    {"map_of_integers", E::msgpack, "82 a5 77 69 64 74 68 cd 05 00 a6 68 65 69 67 68 74 cd 02 d0", hd},
    {"map_height_first", E::msgpack, "82 a6 68 65 69 67 68 74 cd 02 d0 a5 77 69 64 74 68 cd 05 00", hd},
    {"map_extra_key_skipped", E::msgpack,
     "83 a5 77 69 64 74 68 cd 05 00 a5 73 63 61 6c 65 92 01 02 a6 68 65 69 67 68 74 cd 02 d0", hd},
    {"map_integer_keys", E::msgpack, "82 00 cd 05 00 01 cd 02 d0", hd},
    {"map_bin_keys", E::msgpack, "82 c4 05 77 69 64 74 68 cd 05 00 c4 06 68 65 69 67 68 74 cd 02 d0", hd},
    {"float64_narrowed", E::msgpack, "92 cb 40 94 00 00 00 00 00 00 cd 02 d0", hd},
    {"width_only", E::msgpack, "81 a5 77 69 64 74 68 cd 05 00", {}, K::missing_field, "height"},
    {"empty_map_reports_width", E::msgpack, "80", {}, K::missing_field, "width"},
    {"width_twice", E::msgpack, "82 a5 77 69 64 74 68 01 a5 77 69 64 74 68 02", {}, K::duplicate_field, "width"},
    {"empty_array", E::msgpack, "90", {}, K::invalid_length, size_fields, 0},
    {"array_of_one", E::msgpack, "91 01", {}, K::invalid_length, size_fields, 1},
    {"array_of_three", E::msgpack, "93 01 02 03", {}, K::length_mismatch, "", 2},
    {"nil_width", E::msgpack, "92 c0 01", {}, K::invalid_type, "f32"},
    {"not_a_record", E::msgpack, "a3 61 62 63", {}, K::invalid_type, "struct Size"},
    {"boolean_key", E::msgpack, "81 c3 01", {}, K::invalid_type, "field identifier"},
    {"truncated", E::msgpack, "92 ca 44 a0", {}, K::syntax, ""},
    {"yaml_missing_height", E::yaml, "width: 1280\n", {}, K::missing_field, "height"},
    {"ron_named_size", E::ron, "Size(width: 1280, height: 720)", hd},
};

class ReadWindowSize : public ::testing::TestWithParam<ReadCase<WindowSize>> {};
TEST_P(ReadWindowSize, MatchesTable) { expect_read(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Cases, ReadWindowSize, ::testing::ValuesIn(read_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReadWindowSize, ErrorTextsCallItSize) {
    EXPECT_EQ(codec::from_msgpack<WindowSize>(from_hex("91 01")).error().message_text(),
              "invalid length 1, expected struct Size with 2 elements");
    EXPECT_EQ(codec::from_msgpack<WindowSize>(from_hex("93 01 02 03")).error().message_text(),
              "array had incorrect length, expected 2");
}

}  // namespace
