#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/exchanges/types/value_or_range.h"
#include "core/exchanges/types/volumes.h"
#include "stored_form_test_support.h"

namespace {

using namespace stored_form_test;
using quelt_core::exchanges::types::ValueOrRange;
using quelt_core::exchanges::types::Volumes;
namespace vor = quelt_core::exchanges::types::value_or_range;

const Volumes presets{{vor::Single{"10"}, vor::Range{"5", "20"}}, 1};

TEST(VolumesStoredForm, WritesEveryEncoding) {
    EXPECT_EQ(msgpack_hex(presets),
              "82 a6 76 61 6c 75 65 73 92 81 a6 53 69 6e 67 6c 65 a2 31 30 81 a5 52 61 6e 67 65 92 a1 35 a2 32 30 "
              "a6 61 63 74 69 76 65 01");
    EXPECT_EQ(msgpack_hex(presets, codec::MsgpackRecordForm::array),
              "92 92 81 a6 53 69 6e 67 6c 65 a2 31 30 81 a5 52 61 6e 67 65 92 a1 35 a2 32 30 01");
    EXPECT_EQ(codec::to_yaml(presets).value(),
              "values:\n- !Single '10'\n- !Range\n  - '5'\n  - '20'\nactive: 1\n");
    EXPECT_EQ(codec::to_ron_pretty(presets).value(),
              "(\r\n    values: [\r\n        Single(\"10\"),\r\n        Range(\"5\", \"20\"),\r\n    ],\r\n"
              "    active: 1,\r\n)");
    for (const auto encoding : {E::yaml, E::ron, E::msgpack}) {
        std::string text;
        if (encoding == E::yaml) text = codec::to_yaml(presets).value();
        if (encoding == E::ron) text = codec::to_ron_pretty(presets).value();
        if (encoding == E::msgpack) text = msgpack_hex(presets);
        EXPECT_EQ(decode<Volumes>(encoding, text).value(), presets) << text;
    }
}

const Volumes empty_row{{}, 3};

const ReadCase<Volumes> volumes_cases[] = {
    {"yaml_empty_values_keeps_active", E::yaml, "values: []\nactive: 3\n", empty_row},
    {"msgpack_empty_values_keeps_active", E::msgpack, "92 90 03", empty_row},
    {"ron_entries", E::ron, "(values: [Single(\"10\"), Range(\"5\", \"20\")], active: 1)", presets},
    {"yaml_extra_key_dropped", E::yaml, "values: []\nactive: 3\nold: x\n", empty_row},
    {"yaml_untagged_entry", E::yaml, "values:\n- 10\nactive: 0\n", {}, K::unknown_variant, "10", 0,
     {"Single", "Range"}},
    {"yaml_missing_active", E::yaml, "values: []\n", {}, K::missing_field, "active"},
    {"ron_missing_active", E::ron, "(values: [])", {}, K::missing_field, "active"},
    {"msgpack_missing_active", E::msgpack, "81 a6 76 61 6c 75 65 73 90", {}, K::missing_field, "active"},
    {"yaml_empty_document", E::yaml, "", {}, K::missing_field, "values"},
    {"msgpack_empty_map_reports_values", E::msgpack, "80", {}, K::missing_field, "values"},
    {"msgpack_active_twice", E::msgpack, "83 a6 76 61 6c 75 65 73 90 a6 61 63 74 69 76 65 01 a6 61 63 74 69 76 65 01",
     {}, K::duplicate_field, "active"},
    {"msgpack_array_of_one", E::msgpack, "91 90", {}, K::invalid_length, "struct Volumes with 2 elements", 1},
    {"yaml_negative_active", E::yaml, "values: []\nactive: -1\n", {}, K::invalid_value, "u64"},
};

class ReadVolumes : public ::testing::TestWithParam<ReadCase<Volumes>> {};
TEST_P(ReadVolumes, MatchesTable) { expect_read(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Cases, ReadVolumes, ::testing::ValuesIn(volumes_cases),
                         [](const auto& info) { return std::string(info.param.name); });

const ValueOrRange ten = vor::Single{"10"};
const ValueOrRange five_to_twenty = vor::Range{"5", "20"};
const std::string range_pair = "tuple variant ValueOrRange::Range with 2 elements";
const std::vector<std::string> both{"Single", "Range"};

const ReadCase<ValueOrRange> entry_cases[] = {
    {"yaml_single", E::yaml, "!Single '10'", ten},
    {"yaml_range", E::yaml, "!Range ['5', '20']", five_to_twenty},
    {"yaml_range_ends_kept_in_order_given", E::yaml, "!Range ['20', '5']", ValueOrRange{vor::Range{"20", "5"}}},
    {"ron_single", E::ron, "Single(\"10\")", ten},
    {"ron_range", E::ron, "Range(\"5\", \"20\")", five_to_twenty},
    {"msgpack_index_single", E::msgpack, "81 00 a2 31 30", ten},
    {"msgpack_index_range", E::msgpack, "81 01 92 a1 35 a2 32 30", five_to_twenty},
    {"yaml_untagged_sequence", E::yaml, "['5', '20']", {}, K::invalid_type, "a YAML tag starting with '!'"},
    {"yaml_untagged_mapping", E::yaml, "{Single: '10'}", {}, K::invalid_type, "a YAML tag starting with '!'"},
    {"yaml_bare_variant_name", E::yaml, "Single", {}, K::invalid_type, "newtype variant"},
    {"yaml_other_name", E::yaml, "Other", {}, K::unknown_variant, "Other", 0, both},
    {"yaml_range_of_one", E::yaml, "!Range ['5']", {}, K::invalid_length, range_pair, 1},
    {"yaml_range_of_three", E::yaml, "!Range ['1', '2', '3']", {}, K::invalid_length, "sequence of 2 elements", 3},
    {"ron_other_name", E::ron, "Value(\"10\")", {}, K::unknown_variant, "Value", 0, both},
    {"ron_range_of_one", E::ron, "Range(\"5\")", {}, K::invalid_length, range_pair, 1},
    {"msgpack_both_variants", E::msgpack, "82 a6 53 69 6e 67 6c 65 a2 31 30 a5 52 61 6e 67 65 92 a1 35 a2 32 30", {},
     K::length_mismatch, "", 2},
    {"msgpack_range_of_one", E::msgpack, "81 a5 52 61 6e 67 65 91 a1 35", {}, K::invalid_length, range_pair, 1},
    {"msgpack_range_of_three", E::msgpack, "81 a5 52 61 6e 67 65 93 a1 31 a1 32 a1 33", {}, K::length_mismatch, "", 2},
    {"msgpack_index_past_end", E::msgpack, "81 02 a1 35", {}, K::invalid_value, "variant index 0 <= i < 2"},
    {"msgpack_bare_name", E::msgpack, "a6 53 69 6e 67 6c 65", {}, K::invalid_type, "newtype variant"},
};

class ReadPresetEntry : public ::testing::TestWithParam<ReadCase<ValueOrRange>> {};
TEST_P(ReadPresetEntry, MatchesTable) { expect_read(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Cases, ReadPresetEntry, ::testing::ValuesIn(entry_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReadPresetEntry, RonRangeOfThreeFails) {
    EXPECT_FALSE(codec::from_ron<ValueOrRange>("Range(\"1\", \"2\", \"3\")").has_value());
}

}  // namespace
