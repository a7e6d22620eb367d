// tests/core/codec/msgpack_test.cpp
#include "core/codec/msgpack.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/codec/record_fixtures.h"
#include "support/hex.h"

namespace {

using namespace quelt_test::records;
using quelt_core::codec::from_msgpack;
using quelt_core::codec::MsgpackRecordForm;
using quelt_core::codec::to_msgpack;
using quelt_core::util::Decimal;
namespace vr = quelt_test::records::value_or_range;
using quelt_test::from_hex;

std::string to_hex(std::span<const std::uint8_t> bytes) { return quelt_test::to_hex(bytes, quelt_test::HexCase::upper); }

template <class T>
std::string encode(const T& value, MsgpackRecordForm form) {
    auto bytes = to_msgpack(value, {.record_form = form});
    return bytes ? to_hex(*bytes) : "encode error: " + bytes.error().to_string();
}

// Decodes as T and answers with the map-form encoding of what was read, or
// with the error text: one column of the table covers both outcomes.
template <class T>
std::string decode(std::span<const std::uint8_t> input) {
    auto value = from_msgpack<T>(input);
    if (!value) return value.error().to_string();
    return encode(*value, MsgpackRecordForm::map);
}

Decimal dec(std::string_view text) { return *Decimal::parse(text); }

// ------------------------------------------------------------ writing

struct WriteCase {
    std::string_view name;
    std::string (*write)(MsgpackRecordForm);
    std::string_view map_form;
    std::string_view array_form;  // empty: same as map_form
};

const SymbolPair btc_usdt{"BTC", "USDT"};
const Volumes presets{{vr::Single{"10"}, vr::Range{"5", "20"}}, 1};

const WriteCase write_cases[] = {
    {"symbol_pair", [](auto f) { return encode(btc_usdt, f); },
     "82 A4 62 61 73 65 A3 42 54 43 A5 71 75 6F 74 65 A4 55 53 44 54", "92 A3 42 54 43 A4 55 53 44 54"},
    {"exchange", [](auto f) { return encode(Exchange{ExchangeName::Bybit, MarketType::Futures}, f); },
     "82 A4 6E 61 6D 65 A5 42 79 62 69 74 AB 6D 61 72 6B 65 74 5F 74 79 70 65 A7 46 75 74 75 72 65 73",
     "92 A5 42 79 62 69 74 A7 46 75 74 75 72 65 73"},
    {"volumes_with_newtype_and_tuple_variants", [](auto f) { return encode(presets, f); },
     "82 A6 76 61 6C 75 65 73 92 81 A6 53 69 6E 67 6C 65 A2 31 30 81 A5 52 61 6E 67 65 92 A1 35 A2 32 30 "
     "A6 61 63 74 69 76 65 01",
     "92 92 81 A6 53 69 6E 67 6C 65 A2 31 30 81 A5 52 61 6E 67 65 92 A1 35 A2 32 30 01"},
    {"struct_variant_follows_the_form", [](auto f) { return encode(Proxy{proxy::Custom{"eu", 8080}}, f); },
     "81 A6 43 75 73 74 6F 6D 82 A4 6E 61 6D 65 A2 65 75 A4 70 6F 72 74 CD 1F 90",
     "81 A6 43 75 73 74 6F 6D 92 A2 65 75 CD 1F 90"},
    {"unit_alternative_is_its_name", [](auto f) { return encode(Proxy{proxy::Auto{}}, f); }, "A4 41 75 74 6F", ""},
    {"lower_case_stored_name", [](auto f) { return encode(Market::Futures, f); }, "A7 66 75 74 75 72 65 73", ""},
    {"absent_optional_keeps_its_key", [](auto f) { return encode(Pane{"X", 20, std::nullopt}, f); },
     "83 A6 73 79 6D 62 6F 6C A1 58 A5 64 65 70 74 68 14 A4 6E 6F 74 65 C0", "93 A1 58 14 C0"},
    {"decimal_as_text", [](auto f) { return encode(dec("0.50"), f); }, "A4 30 2E 35 30", ""},
    {"uint_127", [](auto f) { return encode(std::uint32_t{127}, f); }, "7F", ""},
    {"uint_128", [](auto f) { return encode(std::uint32_t{128}, f); }, "CC 80", ""},
    {"uint_255", [](auto f) { return encode(std::uint32_t{255}, f); }, "CC FF", ""},
    {"uint_256", [](auto f) { return encode(std::uint32_t{256}, f); }, "CD 01 00", ""},
    {"uint_65536", [](auto f) { return encode(std::uint32_t{65536}, f); }, "CE 00 01 00 00", ""},
    {"uint_2_pow_32", [](auto f) { return encode(std::uint64_t{1} << 32, f); }, "CF 00 00 00 01 00 00 00 00", ""},
    {"positive_signed_takes_unsigned_form", [](auto f) { return encode(std::int64_t{200}, f); }, "CC C8", ""},
    {"int_minus_1", [](auto f) { return encode(std::int32_t{-1}, f); }, "FF", ""},
    {"int_minus_32", [](auto f) { return encode(std::int32_t{-32}, f); }, "E0", ""},
    {"int_minus_33", [](auto f) { return encode(std::int32_t{-33}, f); }, "D0 DF", ""},
    {"int_minus_129", [](auto f) { return encode(std::int32_t{-129}, f); }, "D1 FF 7F", ""},
    {"int_minus_32769", [](auto f) { return encode(std::int32_t{-32769}, f); }, "D2 FF FF 7F FF", ""},
    {"int_below_i32", [](auto f) { return encode(std::int64_t{-2147483649LL}, f); },
     "D3 FF FF FF FF 7F FF FF FF", ""},
    {"float_field_is_float32", [](auto f) { return encode(1.5f, f); }, "CA 3F C0 00 00", ""},
    {"double_field_is_float64", [](auto f) { return encode(1.5, f); }, "CB 3F F8 00 00 00 00 00 00", ""},
    {"booleans", [](auto f) { return encode(std::vector<bool>{false, true}, f); }, "92 C2 C3", ""},
    {"text_of_31_bytes_is_fixstr", [](auto f) { return encode(std::string(31, 'a'), f).substr(0, 2); }, "BF", ""},
    {"text_of_32_bytes_is_str8", [](auto f) { return encode(std::string(32, 'a'), f).substr(0, 5); }, "D9 20", ""},
    {"text_of_256_bytes_is_str16", [](auto f) { return encode(std::string(256, 'a'), f).substr(0, 8); },
     "DA 01 00", ""},
    {"array_of_16_is_array16", [](auto f) { return encode(std::vector<int>(16), f).substr(0, 8); }, "DC 00 10", ""},
    {"short_bytes_are_bin8", [](auto f) { return encode(quelt_core::codec::Bytes{{1, 2}}, f); }, "C4 02 01 02", ""},
    {"map_of_16_is_map16",
     [](auto f) {
         std::map<std::uint32_t, int> m;
         for (std::uint32_t k = 0; k < 16; ++k) m[k] = 0;
         return encode(m, f).substr(0, 8);
     },
     "DE 00 10", ""},
    {"map_with_enum_keys", [](auto f) { return encode(std::map<Market, int>{{Market::Spot, 1}}, f); },
     "81 A4 73 70 6F 74 01", ""},
};

class MsgpackWrite : public ::testing::TestWithParam<WriteCase> {};

TEST_P(MsgpackWrite, ShortestHeadersInBothRecordForms) {
    const auto& c = GetParam();
    EXPECT_EQ(c.write(MsgpackRecordForm::map), c.map_form);
    EXPECT_EQ(c.write(MsgpackRecordForm::array), c.array_form.empty() ? c.map_form : c.array_form);
}

INSTANTIATE_TEST_SUITE_P(Msgpack, MsgpackWrite, ::testing::ValuesIn(write_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ reading

struct ReadCase {
    std::string_view name;
    std::string (*read)(std::span<const std::uint8_t>);
    std::string_view input;
    std::string_view expected;  // map-form encoding of the value read, or the error text
};

constexpr std::string_view btc_usdt_map = "82 A4 62 61 73 65 A3 42 54 43 A5 71 75 6F 74 65 A4 55 53 44 54";

const ReadCase read_cases[] = {
    {"array_form_reads_like_map_form", decode<SymbolPair>, "92 A3 42 54 43 A4 55 53 44 54", btc_usdt_map},
    {"extra_key_is_dropped_with_its_value", decode<SymbolPair>,
     "83 A4 62 61 73 65 A3 42 54 43 A4 6E 6F 74 65 92 81 A1 61 C0 CB 00 00 00 00 00 00 00 00 "
     "A5 71 75 6F 74 65 A4 55 53 44 54",
     btc_usdt_map},
    {"keys_in_any_order", decode<SymbolPair>, "82 A5 71 75 6F 74 65 A4 55 53 44 54 A4 62 61 73 65 A3 42 54 43",
     btc_usdt_map},
    {"integer_keys_name_positions", decode<SymbolPair>, "83 00 A3 42 54 43 07 C0 01 A4 55 53 44 54", btc_usdt_map},
    {"bin_keys", decode<SymbolPair>, "82 C4 04 62 61 73 65 A3 42 54 43 C4 05 71 75 6F 74 65 A4 55 53 44 54",
     btc_usdt_map},
    {"unit_variant_by_index", decode<Market>, "01", "A7 66 75 74 75 72 65 73"},
    {"unit_variant_by_bin_name", decode<Market>, "C4 04 73 70 6F 74", "A4 73 70 6F 74"},
    {"alias_name_reads_as_its_variant", decode<TextAlign>, "A4 4C 65 66 74", "A6 43 65 6E 74 65 72"},
    {"content_variant_by_index_0", decode<ValueOrRange>, "81 00 A2 31 30", "81 A6 53 69 6E 67 6C 65 A2 31 30"},
    {"content_variant_by_index_1", decode<ValueOrRange>, "81 01 92 A1 35 A2 32 30",
     "81 A5 52 61 6E 67 65 92 A1 35 A2 32 30"},
    {"struct_variant_in_array_form", decode<Proxy>, "81 A6 43 75 73 74 6F 6D 92 A2 65 75 C0",
     "81 A6 43 75 73 74 6F 6D 82 A4 6E 61 6D 65 A2 65 75 A4 70 6F 72 74 C0"},
    {"all_defaults_record_from_empty_map", decode<Prefs>, "80",
     "82 A6 76 6F 6C 75 6D 65 05 A5 74 68 65 6D 65 A4 64 61 72 6B"},
    {"short_array_fills_defaults", decode<Prefs>, "91 0A",
     "82 A6 76 6F 6C 75 6D 65 0A A5 74 68 65 6D 65 A4 64 61 72 6B"},
    {"alias_key_default_and_absent_optional", decode<Pane>, "81 A6 74 69 63 6B 65 72 A1 58",
     "83 A6 73 79 6D 62 6F 6C A1 58 A5 64 65 70 74 68 14 A4 6E 6F 74 65 C0"},
    {"empty_values_and_any_active", decode<Volumes>, "82 A6 76 61 6C 75 65 73 90 A6 61 63 74 69 76 65 03",
     "82 A6 76 61 6C 75 65 73 90 A6 61 63 74 69 76 65 03"},
    {"decimal_from_integer", decode<Decimal>, "CD 01 00", "A3 32 35 36"},
    {"decimal_from_negative_integer", decode<Decimal>, "D0 85", "A4 2D 31 32 33"},
    {"decimal_from_float64", decode<Decimal>, "CB 3F D0 00 00 00 00 00 00", "A4 30 2E 32 35"},
    {"decimal_from_float32_keeps_its_digits", decode<Decimal>, "CA 3D CC CC CD", "A3 30 2E 31"},
    {"positive_int8_as_unsigned", decode<std::uint8_t>, "D0 05", "05"},
    {"override_reads_a_text", decode<Price>, "A2 31 30", "A2 31 30"},
    {"override_reads_an_integer", decode<Price>, "0C", "A2 31 32"},
    {"override_falls_back_to_the_record", decode<std::vector<Price>>, "91 81 A4 74 65 78 74 A1 37", "91 A1 37"},
    {"integer_as_double", decode<double>, "05", "CB 40 14 00 00 00 00 00 00"},
    // The text of the largest float reads as a double a little above it.
    {"largest_float_from_f64", decode<float>, "CB 47 EF FF FF E5 4D AF F8", "CA 7F 7F FF FF"},
    {"just_below_rounding_past_largest_float", decode<float>, "CB 47 EF FF FF EF FF FF FF", "CA 7F 7F FF FF"},
    {"infinity_as_float", decode<float>, "CB 7F F0 00 00 00 00 00 00", "CA 7F 80 00 00"},
    {"negative_infinity_as_float", decode<float>, "CB FF F0 00 00 00 00 00 00", "CA FF 80 00 00"},
};

class MsgpackRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(MsgpackRead, ReadsValue) {
    const auto& c = GetParam();
    EXPECT_EQ(c.read(from_hex(c.input)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Msgpack, MsgpackRead, ::testing::ValuesIn(read_cases),
                         [](const auto& info) { return std::string(info.param.name); });

const ReadCase refuse_cases[] = {
    {"missing_field", decode<SymbolPair>, "81 A5 71 75 6F 74 65 A4 55 53 44 54", "missing field `base`"},
    {"two_missing_report_the_first", decode<SymbolPair>, "80", "missing field `base`"},
    {"missing_enum_field", decode<Exchange>, "81 A4 6E 61 6D 65 A5 42 79 62 69 74", "missing field `market_type`"},
    {"duplicate_with_equal_values", decode<SymbolPair>,
     "83 A4 62 61 73 65 A3 42 54 43 A4 62 61 73 65 A3 42 54 43 A5 71 75 6F 74 65 A4 55 53 44 54",
     "duplicate field `base`"},
    {"duplicate_before_its_second_value_is_read", decode<SymbolPair>,
     "82 A4 62 61 73 65 A3 42 54 43 00 C1", "duplicate field `base`"},
    {"empty_array_form", decode<SymbolPair>, "90", "invalid length 0, expected struct SymbolPair with 2 elements"},
    {"short_array_form", decode<SymbolPair>, "91 A3 42 54 43",
     "invalid length 1, expected struct SymbolPair with 2 elements"},
    {"short_array_form_optional_has_no_default", decode<Pane>, "92 A1 58 05",
     "invalid length 2, expected struct Pane with 3 elements"},
    {"one_field_record_says_element", decode<Price>, "90", "invalid length 0, expected struct Price with 1 element"},
    {"short_struct_variant_names_its_variant", decode<Proxy>, "81 A6 43 75 73 74 6F 6D 91 A2 65 75",
     "invalid length 1, expected struct variant Proxy::Custom with 2 elements"},
    {"long_array_form", decode<SymbolPair>, "93 A3 42 54 43 A4 55 53 44 54 A1 78",
     "array had incorrect length, expected 2"},
    {"unknown_variant_three_or_more", decode<ExchangeName>, "A6 4B 75 43 6F 69 6E",
     "unknown variant `KuCoin`, expected one of `Binance`, `Bybit`, `Okx`"},
    {"unknown_variant_two", decode<Market>, "A4 53 70 6F 74", "unknown variant `Spot`, expected `spot` or `futures`"},
    {"unknown_variant_lists_aliases", decode<TextAlign>, "A6 4D 69 64 64 6C 65",
     "unknown variant `Middle`, expected one of `Center`, `Left`, `Right`"},
    {"unknown_bin_name_shown_lossily", decode<ExchangeName>, "C4 02 FF 41",
     "unknown variant `\xEF\xBF\xBD" "A`, expected one of `Binance`, `Bybit`, `Okx`"},
    {"variant_index_out_of_range", decode<Market>, "02",
     "invalid value: integer `2`, expected variant index 0 <= i < 2"},
    {"content_variant_index_out_of_range", decode<ValueOrRange>, "81 02 A1 35",
     "invalid value: integer `2`, expected variant index 0 <= i < 2"},
    {"variant_map_of_two_entries", decode<ValueOrRange>,
     "82 A6 53 69 6E 67 6C 65 A2 31 30 A5 52 61 6E 67 65 92 A1 35 A2 32 30",
     "array had incorrect length, expected 2"},
    {"tuple_variant_too_short", decode<ValueOrRange>, "81 A5 52 61 6E 67 65 91 A1 35",
     "invalid length 1, expected tuple variant ValueOrRange::Range with 2 elements"},
    {"tuple_variant_too_long", decode<ValueOrRange>, "81 A5 52 61 6E 67 65 93 A1 35 A1 35 A1 35",
     "array had incorrect length, expected 2"},
    // A unit variant in a one-entry map: only nil may follow its name, and
    // the marker found is named whatever follows it.
    {"unit_variant_content_true", decode<Market>, "81 A4 73 70 6F 74 C3", "wrong msgpack marker True"},
    {"unit_variant_content_fixint", decode<Market>, "81 A4 73 70 6F 74 03", "wrong msgpack marker FixPos(3)"},
    {"unit_variant_content_negative", decode<Market>, "81 A4 73 70 6F 74 FF", "wrong msgpack marker FixNeg(-1)"},
    {"unit_variant_content_text", decode<Market>, "81 A4 73 70 6F 74 A1 78", "wrong msgpack marker FixStr(1)"},
    {"unit_variant_content_map", decode<Market>, "81 A4 73 70 6F 74 80", "wrong msgpack marker FixMap(0)"},
    {"unit_variant_content_cut_short", decode<Market>, "81 A4 73 70 6F 74 CD 00", "wrong msgpack marker U16"},
    {"unit_variant_content_reserved", decode<Market>, "81 A4 73 70 6F 74 C1", "wrong msgpack marker Reserved"},
    {"unit_variant_content_missing", decode<Market>, "81 A4 73 70 6F 74", "unexpected end of MessagePack data"},
    {"bare_name_of_newtype_variant", decode<ValueOrRange>, "A6 53 69 6E 67 6C 65",
     "invalid type: unit variant, expected newtype variant"},
    {"bare_name_of_struct_variant", decode<Proxy>, "A6 43 75 73 74 6F 6D",
     "invalid type: unit variant, expected struct variant"},
    {"record_from_integer", decode<SymbolPair>, "05", "invalid type: integer `5`, expected struct SymbolPair"},
    {"text_for_integer", decode<Volumes>, "82 A6 76 61 6C 75 65 73 90 A6 61 63 74 69 76 65 A3 61 62 63",
     "invalid type: string \"abc\", expected u64"},
    {"negative_for_unsigned", decode<Volumes>, "82 A6 76 61 6C 75 65 73 90 A6 61 63 74 69 76 65 FF",
     "invalid value: integer `-1`, expected u64"},
    {"integer_beyond_width", decode<std::uint8_t>, "CD 01 2C", "invalid value: integer `300`, expected u8"},
    {"f64_beyond_float", decode<float>, "CB 48 07 82 87 F4 9C 4A 1D",
     "invalid value: floating point `999999999999999939709166371603178586112.0`, expected f32"},
    {"negative_f64_beyond_float", decode<float>, "CB C8 07 82 87 F4 9C 4A 1D",
     "invalid value: floating point `-999999999999999939709166371603178586112.0`, expected f32"},
    {"f64_rounding_past_largest_float", decode<float>, "CB 47 EF FF FF F0 00 00 00",
     "invalid value: floating point `340282356779733661637539395458142568448.0`, expected f32"},
    {"float_for_integer", decode<std::int32_t>, "CB 3F F8 00 00 00 00 00 00",
     "invalid type: floating point `1.5`, expected i32"},
    {"nil_for_text", decode<std::string>, "C0", "invalid type: unit value, expected a string"},
    {"bin_for_text", decode<std::string>, "C4 01 41", "invalid type: byte array, expected a string"},
    {"invalid_utf8_text", decode<SymbolPair>, "82 A4 62 61 73 65 A2 C3 28 A5 71 75 6F 74 65 A0",
     "invalid value: byte array, expected a string"},
    {"map_as_key", decode<SymbolPair>, "81 80 A0", "invalid type: map, expected field identifier"},
    {"text_that_is_not_a_decimal", decode<Decimal>, "A3 61 62 63",
     "invalid value: string \"abc\", expected a decimal"},
    {"nan_is_not_a_decimal", decode<Decimal>, "CB 7F F8 00 00 00 00 00 00",
     "invalid value: floating point `NaN`, expected a decimal"},
    {"override_passes_generic_errors_on", decode<Price>, "80", "missing field `text`"},
    {"truncated_text", decode<SymbolPair>, "82 A4 62 61", "unexpected end of MessagePack data"},
    {"empty_input", decode<SymbolPair>, "", "unexpected end of MessagePack data"},
    {"reserved_marker", decode<SymbolPair>, "C1", "wrong msgpack marker Reserved"},
    {"count_beyond_remaining_bytes", decode<std::vector<int>>, "DD FF FF FF FF 01 02 03",
     "unexpected end of MessagePack data"},
    {"map_count_beyond_remaining_bytes", decode<Volumes>, "DF FF FF FF FF 00 00 00",
     "unexpected end of MessagePack data"},
    {"text_length_beyond_remaining_bytes", decode<std::string>, "DB FF FF FF FF 41",
     "unexpected end of MessagePack data"},
};

class MsgpackRefuse : public ::testing::TestWithParam<ReadCase> {};

TEST_P(MsgpackRefuse, FailsWithText) {
    const auto& c = GetParam();
    EXPECT_EQ(c.read(from_hex(c.input)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Msgpack, MsgpackRefuse, ::testing::ValuesIn(refuse_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// An unknown key's value nested `levels` deep inside a Pane (itself one
// level): skipping counts against the same budget as reading.
std::vector<std::uint8_t> pane_with_nested_extra(std::size_t levels, std::uint8_t container) {
    std::vector<std::uint8_t> in = from_hex("82 A6 73 79 6D 62 6F 6C A1 58 A1 78");
    for (std::size_t i = 0; i + 1 < levels; ++i) {
        in.push_back(container == 0x90 ? 0x91 : 0x81);
        if (container == 0x80) in.push_back(0x00);  // key of the one entry
    }
    in.push_back(container);  // innermost: empty
    return in;
}

TEST(MsgpackDepth, SkippingStopsAtTheNestingBudget) {
    for (const std::uint8_t container : {std::uint8_t{0x90}, std::uint8_t{0x80}}) {
        const auto within = from_msgpack<Pane>(pane_with_nested_extra(1023, container));
        ASSERT_TRUE(within.has_value()) << within.error().to_string();
        EXPECT_EQ(within->symbol, "X");

        const auto beyond = from_msgpack<Pane>(pane_with_nested_extra(1024, container));
        ASSERT_FALSE(beyond.has_value());
        EXPECT_EQ(beyond.error().to_string(), "depth limit exceeded");
    }
}

// ------------------------------------------------------------ round trip

Snapshot full_snapshot() {
    Snapshot s;
    s.pair = {"ETH", "BTC"};
    s.limit = dec("-12.3400");
    s.presets = {vr::Single{"0.5"}, vr::Range{"1", "2"}};
    s.labels = {{MarketType::Spot, "s"}, {MarketType::Moex, "m"}};
    s.venues = {{"main", {ExchangeName::Okx, MarketType::Forex}}};
    s.proxy = proxy::Custom{"eu", std::nullopt};
    s.market = Market::Futures;
    s.ratio = -0.125;
    s.scale = 3.5f;
    s.delta = -5'000'000'000LL;
    s.rgb = {1, 255};
    s.grid = {{-1, 2}, {}, {32767}};
    return s;
}

class MsgpackRoundTrip : public ::testing::TestWithParam<MsgpackRecordForm> {};

TEST_P(MsgpackRoundTrip, NestedRecordReadsBackTheSame) {
    const auto original = full_snapshot();
    const auto bytes = to_msgpack(original, {.record_form = GetParam()});
    ASSERT_TRUE(bytes.has_value());
    const auto back = from_msgpack<Snapshot>(*bytes);
    ASSERT_TRUE(back.has_value()) << back.error().to_string();

    EXPECT_EQ(back->pair, original.pair);
    ASSERT_TRUE(back->limit.has_value());
    EXPECT_EQ(back->limit->to_string(), "-12.3400");
    EXPECT_FALSE(back->absent.has_value());
    EXPECT_EQ(back->presets, original.presets);
    EXPECT_EQ(back->labels, original.labels);
    EXPECT_EQ(back->venues, original.venues);
    EXPECT_EQ(back->proxy, original.proxy);
    EXPECT_EQ(back->market, Market::Futures);
    EXPECT_EQ(back->ratio, original.ratio);
    EXPECT_EQ(back->scale, original.scale);
    EXPECT_EQ(back->delta, original.delta);
    EXPECT_EQ(back->rgb, original.rgb);
    EXPECT_EQ(back->grid, original.grid);
    // And the bytes are stable across a second trip.
    EXPECT_EQ(to_hex(*to_msgpack(*back, {.record_form = GetParam()})), to_hex(*bytes));
}

INSTANTIATE_TEST_SUITE_P(Msgpack, MsgpackRoundTrip,
                         ::testing::Values(MsgpackRecordForm::map, MsgpackRecordForm::array),
                         [](const auto& info) { return info.param == MsgpackRecordForm::map ? "map" : "array"; });

// The reader refuses a str that is not UTF-8, so the writer must not make
// one: the save fails instead of leaving a file the next load throws away.
TEST(MsgpackWrite, TextThatIsNotUtf8FailsTheWrite) {
    auto s = full_snapshot();
    s.labels[MarketType::Spot] = "bad \xFF byte";
    const auto bytes = to_msgpack(s);
    ASSERT_FALSE(bytes.has_value());
    EXPECT_EQ(bytes.error().message, "MessagePack strings must be valid UTF-8");
}

// ------------------------------------------------------------ malformed input

// Random, truncated and mutated input: an error or a value, never a crash,
// a hang or an allocation the input cannot back.
TEST(MsgpackFuzz, MalformedInputEndsInErrorOrValue) {
    std::mt19937 rng(20240611);
    const auto valid = *to_msgpack(full_snapshot());
    const auto valid_array = *to_msgpack(full_snapshot(), {.record_form = MsgpackRecordForm::array});

    // Every strict prefix of a record is incomplete.
    for (std::size_t n = 0; n < valid.size(); ++n)
        EXPECT_FALSE(from_msgpack<Snapshot>(std::span(valid.data(), n)).has_value()) << n;
    for (std::size_t n = 0; n < valid_array.size(); ++n)
        EXPECT_FALSE(from_msgpack<Snapshot>(std::span(valid_array.data(), n)).has_value()) << n;

    // Mutations of valid input, biased towards header bytes.
    static constexpr std::uint8_t markers[] = {0xC0, 0xC1, 0xC4, 0xC7, 0xCA, 0xCB, 0xCF, 0xD3, 0xD4, 0xD8,
                                               0xD9, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF, 0xFF, 0x9F, 0x8F, 0xBF};
    for (int i = 0; i < 20000; ++i) {
        auto in = i % 2 ? valid : valid_array;
        const int edits = 1 + static_cast<int>(rng() % 4);
        for (int e = 0; e < edits; ++e) {
            const auto at = rng() % in.size();
            in[at] = rng() % 3 ? markers[rng() % std::size(markers)] : static_cast<std::uint8_t>(rng());
        }
        (void)from_msgpack<Snapshot>(in);
    }

    // Pure noise into several shapes.
    for (int i = 0; i < 20000; ++i) {
        std::vector<std::uint8_t> in(rng() % 48);
        for (auto& b : in) b = rng() % 2 ? markers[rng() % std::size(markers)] : static_cast<std::uint8_t>(rng());
        (void)from_msgpack<Snapshot>(in);
        (void)from_msgpack<Volumes>(in);
        (void)from_msgpack<Proxy>(in);
        (void)from_msgpack<std::map<std::string, std::vector<Decimal>>>(in);
    }
}

}  // namespace
