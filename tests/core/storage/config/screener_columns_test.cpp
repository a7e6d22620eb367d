#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>
#include <string>

#include <gtest/gtest.h>

#include "core/exchanges/types/stored_form_test_support.h"
#include "core/storage/config/screener_columns.h"
#include "core/storage/config/screener_enums.h"

namespace {

using namespace stored_form_test;
using quelt_core::storage::config::ColumnVisibility;
using quelt_core::storage::config::ColumnId;
using quelt_core::storage::config::ColumnWidthsState;
using quelt_core::storage::config::DensityColumnId;
using Form = codec::MsgpackRecordForm;

std::string s(std::string_view text) { return to_hex(codec::to_msgpack(std::string(text)).value()); }
std::string entries(std::initializer_list<std::string_view> keys, std::string_view value = "c3") {
    std::string out;
    for (const auto key : keys) out += " " + s(key) + " " + std::string(value);
    return out;
}
const std::string seven_shuffled =
    "87" + entries({"pnl", "volume", "spread", "tags", "exchange", "source"}) + " " + s("time") + " c3";
const std::string six_without_pnl = "86" + entries({"time", "source", "exchange", "tags", "spread", "volume"});
const std::string four_without_source_pnl = "84" + entries({"exchange", "tags", "spread", "volume"});
const std::string signed_key = "81 ff c3";
const std::string flag_integer = "81 " + s("source") + " 01";
const std::string text_width = "81 " + s("tags") + " " + s("100");
const std::string integer_width = "81 " + s("tags") + " 64";

const ColumnVisibility all_shown{true, true, true, true, true, true, true};

const ReadCase<ColumnVisibility> visibility_cases[] = {
    {"without_time", E::yaml, "source: true\nexchange: true\ntags: true\nspread: true\nvolume: true\npnl: true\n",
     all_shown},
    {"time_hidden_extra_key", E::yaml, "time: false\nsymbol: false\nsource: true\nexchange: true\ntags: true\n"
                                       "spread: true\nvolume: true\npnl: true\n",
     ColumnVisibility{false, true, true, true, true, true, true}},
    {"without_spread", E::yaml, "source: true\nexchange: true\ntags: true\nvolume: true\npnl: true\n", {},
     K::missing_field, "spread"},
    {"without_source_and_pnl", E::yaml, "exchange: true\ntags: true\nspread: true\nvolume: true\n", {},
     K::missing_field, "source"},
    {"empty", E::yaml, "", {}, K::missing_field, "source"},
    {"tags_twice", E::yaml, "tags: true\ntags: true\n", {}, K::duplicate_field, "tags"},
    {"flag_not_boolean", E::yaml, "source: 1\n", {}, K::invalid_type, "a boolean"},
    {"msgpack_map_without_time", E::msgpack,
     "86 a6 73 6f 75 72 63 65 c3 a8 65 78 63 68 61 6e 67 65 c3 a4 74 61 67 73 c3 a6 73 70 72 65 61 64 c3 a6 76 6f 6c "
     "75 6d 65 c3 a3 70 6e 6c c3", all_shown},
    {"msgpack_array_of_six", E::msgpack, "96 c3 c3 c3 c3 c3 c3", {}, K::invalid_length,
     "struct ColumnVisibility with 7 elements", 6},
    {"msgpack_map_any_order", E::msgpack, seven_shuffled, all_shown},
    {"msgpack_map_without_pnl", E::msgpack, six_without_pnl, {}, K::missing_field, "pnl"},
    {"msgpack_map_without_source_and_pnl", E::msgpack, four_without_source_pnl, {}, K::missing_field, "source"},
    {"msgpack_signed_key", E::msgpack, signed_key, {}, K::invalid_type, "field identifier"},
    {"msgpack_flag_integer", E::msgpack, flag_integer, {}, K::invalid_type, "a boolean"},
    {"msgpack_array_time_hidden", E::msgpack, "97 c2 c3 c3 c3 c3 c3 c3",
     ColumnVisibility{false, true, true, true, true, true, true}},
    {"msgpack_array_empty", E::msgpack, "90", {}, K::invalid_length, "struct ColumnVisibility with 7 elements", 1},
    {"msgpack_array_of_one", E::msgpack, "91 c3", {}, K::invalid_length, "struct ColumnVisibility with 7 elements",
     1},
    {"msgpack_array_of_eight", E::msgpack, "98 c3 c3 c3 c3 c3 c3 c3 c3", {}, K::length_mismatch, "", 7},
    {"msgpack_nil", E::msgpack, "c0", {}, K::invalid_type, "struct ColumnVisibility"},
    {"ron_without_pnl", E::ron, "(time: true, source: true, exchange: true, tags: true, spread: true, volume: true)",
     {}, K::missing_field, "pnl"},
    {"ron_symbol_skipped", E::ron, "(symbol: false, source: true, exchange: true, tags: true, spread: true,"
                                   " volume: true, pnl: true)", all_shown},
    {"ron_without_time", E::ron, "ColumnVisibility(source: true, exchange: true, tags: true, spread: true,"
                                 " volume: true, pnl: true)", all_shown},
};

const ReadCase<ColumnWidthsState> widths_cases[] = {
    {"empty", E::yaml, "", ColumnWidthsState{}},
    {"exchange_only", E::yaml, "exchange: 200\n", ColumnWidthsState{.exchange = 200.0F}},
    {"unbounded_and_fractional", E::yaml, "time: -5\nsymbol: 1e6\npnl: 12.5\nnote: wide\n",
     ColumnWidthsState{.time = -5.0F, .symbol = 1e6F, .pnl = 12.5F}},
    {"pnl_twice", E::yaml, "pnl: 1\npnl: 1\n", {}, K::duplicate_field, "pnl"},
    {"width_not_a_number", E::yaml, "tags: wide\n", {}, K::invalid_type, "f32"},
    {"width_null", E::yaml, "tags: ~\n", {}, K::invalid_type, "f32"},
    {"msgpack_empty_array", E::msgpack, "90", ColumnWidthsState{}},
    {"ron_empty", E::ron, "()", ColumnWidthsState{}},
    {"ron_exchange_only", E::ron, "ColumnWidthsState(exchange: 200.0)", ColumnWidthsState{.exchange = 200.0F}},
    {"ron_other_record_name", E::ron, "Widths(exchange: 200.0)", {}, K::syntax, "ColumnWidthsState"},
    {"ron_exchange_twice", E::ron, "(exchange: 1.0, exchange: 2.0)", {}, K::duplicate_field, "exchange"},
    {"msgpack_empty_map", E::msgpack, "80", ColumnWidthsState{}},
    {"msgpack_integer_width", E::msgpack, integer_width, ColumnWidthsState{.tags = 100.0F}},
    {"msgpack_text_width", E::msgpack, text_width, {}, K::invalid_type, "f32"},
    {"msgpack_array_of_nine", E::msgpack, "99 01 01 01 01 01 01 01 01 01", {}, K::length_mismatch, "", 8},
};

template <class T>
void expect_reads(std::span<const ReadCase<T>> cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expect_read(c);
    }
}

TEST(ScreenerColumns, ReadsWithTheirDefaults) {
    expect_reads<ColumnVisibility>(visibility_cases);
    expect_reads<ColumnWidthsState>(widths_cases);
}

TEST(ScreenerColumns, WrittenInDeclarationOrderAndReadBack) {
    EXPECT_EQ(codec::to_ron_compact(ColumnVisibility{}).value(),
              "(time:true,source:false,exchange:true,tags:false,spread:false,volume:false,pnl:false)");
    EXPECT_EQ(codec::to_ron_compact(ColumnWidthsState{}).value(),
              "(time:70.0,source:56.0,symbol:130.0,exchange:360.0,tags:130.0,spread:70.0,volume:90.0,pnl:90.0)");
    // 88, "time", float 32 70.0, "source", float 32 56.0, ...
    EXPECT_TRUE(msgpack_hex(ColumnWidthsState{}).starts_with("88 a4 74 69 6d 65 ca 42 8c 00 00 a6 73 6f 75 72 63 65 "
                                                             "ca 42 60 00 00"));
    const ColumnVisibility visibility{false, true, false, true, false, true, false};
    const ColumnWidthsState widths{.time = 1.25F, .exchange = 0.0F, .pnl = 1000.5F};
    EXPECT_EQ(codec::from_yaml<ColumnVisibility>(codec::to_yaml(visibility).value()).value(), visibility);
    EXPECT_EQ(codec::from_yaml<ColumnWidthsState>(codec::to_yaml(widths).value()).value(), widths);
    EXPECT_EQ(codec::from_ron<ColumnVisibility>(codec::to_ron_pretty(visibility).value()).value(), visibility);
    EXPECT_EQ(codec::from_ron<ColumnWidthsState>(codec::to_ron_pretty(widths).value()).value(), widths);
    for (const auto form : {codec::MsgpackRecordForm::map, codec::MsgpackRecordForm::array}) {
        EXPECT_EQ(codec::from_msgpack<ColumnVisibility>(codec::to_msgpack(visibility, {form}).value()).value(),
                  visibility);
        EXPECT_EQ(codec::from_msgpack<ColumnWidthsState>(codec::to_msgpack(widths, {form}).value()).value(), widths);
    }
}

const std::vector<std::string> column_names{"Time",   "Source", "Symbol", "Exchange",
                                            "Tags",   "Spread", "Volume", "Pnl"};

const ReadCase<std::vector<ColumnId>> order_cases[] = {
    {"in_given_order_repeats_kept", E::ron, "[Pnl, Time, Pnl]", std::vector{ColumnId::Pnl, ColumnId::Time, ColumnId::Pnl}},
    {"empty", E::ron, "[]", std::vector<ColumnId>{}},
    {"unknown_column", E::ron, "[Time, Price]", {}, K::unknown_variant, "Price", 0, column_names},
    {"lower_case", E::ron, "[time]", {}, K::unknown_variant, "time", 0, column_names},
};

class ReadColumnOrder : public ::testing::TestWithParam<ReadCase<std::vector<ColumnId>>> {};
TEST_P(ReadColumnOrder, MatchesTable) { expect_read(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Ron, ReadColumnOrder, ::testing::ValuesIn(order_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ScreenerColumns, ColumnIdsWrittenByName) {
    EXPECT_EQ(msgpack_hex(ColumnId::Time), s("Time"));
    EXPECT_EQ(msgpack_hex(DensityColumnId::PrevLifetime), s("PrevLifetime"));
    EXPECT_EQ(msgpack_hex(DensityColumnId::EventKind), s("EventKind"));
    EXPECT_EQ(msgpack_hex(std::vector{ColumnId::Pnl, ColumnId::Source}), "92 " + s("Pnl") + " " + s("Source"));
}

TEST(ScreenerColumns, ColumnsAsSevenBooleans) {
    const ColumnVisibility v{false, true, false, true, false, true, false};
    EXPECT_EQ(msgpack_hex(v, Form::array), "97 c2 c3 c2 c3 c2 c3 c2");
    EXPECT_EQ(msgpack_hex(v), "87 " + s("time") + " c2 " + s("source") + " c3 " + s("exchange") + " c2 " + s("tags") +
                                  " c3 " + s("spread") + " c2 " + s("volume") + " c3 " + s("pnl") + " c2");
}

}  // namespace
