// tests/core/codec/record_test.cpp
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "core/codec/error.h"
#include "core/codec/record.h"
#include "core/codec/record_fixtures.h"
#include "core/codec/utf8.h"
#include "core/codec/writer.h"

namespace {

using namespace quelt_test::records;
using quelt_core::codec::DecodeError;
using quelt_core::codec::Encoding;
using quelt_core::codec::EncodeError;
using quelt_core::codec::enum_info;
using quelt_core::codec::Found;
using quelt_core::codec::Position;
using quelt_core::codec::record_info;
namespace codec = quelt_core::codec;

// ------------------------------------------------------------ error texts

struct ErrorTextCase {
    std::string_view name;
    DecodeError (*make)();
    Encoding encoding;
    std::string_view text;
};

DecodeError with_position(DecodeError e, std::size_t line, std::size_t column) {
    e.position = Position{line, column};
    return e;
}

const ErrorTextCase error_text_cases[] = {
    {"missing", [] { return DecodeError::missing_field("base", "SymbolPair"); }, Encoding::yaml,
     "missing field `base`"},
    {"missing_ron", [] { return DecodeError::missing_field("base", "SymbolPair"); }, Encoding::ron,
     "Unexpected missing field named `base` in `SymbolPair`"},
    {"duplicate_ron", [] { return DecodeError::duplicate_field("base", "SymbolPair"); }, Encoding::ron,
     "Unexpected duplicate field named `base` in `SymbolPair`"},
    {"invalid_length", [] { return DecodeError::invalid_length(1, "struct Exchange with 2 elements"); },
     Encoding::msgpack, "invalid length 1, expected struct Exchange with 2 elements"},
    {"invalid_length_ron_zero", [] { return DecodeError::invalid_length(0, "struct Exchange with 2 elements"); },
     Encoding::ron, "Expected struct Exchange with 2 elements but found zero elements instead"},
    {"invalid_length_ron_one",
     [] { return DecodeError::invalid_length(1, codec::expect::tuple_variant_elements("ValueOrRange", "Range", 2)); },
     Encoding::ron, "Expected tuple variant ValueOrRange::Range with 2 elements but found one element instead"},
    {"invalid_length_tuple_variant_of_one",
     [] { return DecodeError::invalid_length(0, codec::expect::tuple_variant_elements("Wrap", "One", 1)); },
     Encoding::yaml, "invalid length 0, expected tuple variant Wrap::One with 1 element"},
    {"invalid_length_ron_many", [] { return DecodeError::invalid_length(3, "struct Volumes with 4 elements"); },
     Encoding::ron, "Expected struct Volumes with 4 elements but found 3 elements instead"},
    {"sequence_of_one", [] { return DecodeError::invalid_length(2, codec::expect::sequence_of(1)); },
     Encoding::yaml, "invalid length 2, expected sequence of 1 element"},
    {"variant_one", [] { return DecodeError::unknown_variant("x", "E", {"a"}); }, Encoding::json,
     "unknown variant `x`, expected `a`"},
    {"variant_two", [] { return DecodeError::unknown_variant("Spot", "Market", {"spot", "futures"}); },
     Encoding::yaml, "unknown variant `Spot`, expected `spot` or `futures`"},
    {"variant_none", [] { return DecodeError::unknown_variant("x", "E", {}); }, Encoding::msgpack,
     "unknown variant `x`, there are no variants"},
    {"variant_ron_one", [] { return DecodeError::unknown_variant("x", "E", {"a"}); }, Encoding::ron,
     "Unexpected variant named `x` in enum `E`, expected `a` instead"},
    {"variant_ron_two", [] { return DecodeError::unknown_variant("Spot", "Market", {"spot", "futures"}); },
     Encoding::ron, "Unexpected variant named `Spot` in enum `Market`, expected either `spot` or `futures` instead"},
    {"variant_ron_many",
     [] { return DecodeError::unknown_variant("Kraken", "MarketType", {"Spot", "Futures", "Forex", "Moex"}); },
     Encoding::ron,
     "Unexpected variant named `Kraken` in enum `MarketType`, expected one of `Spot`, `Futures`, `Forex`, or `Moex` "
     "instead"},
    {"variant_index",
     [] { return DecodeError::invalid_value(Found::unsigned_integer(25), codec::expect::variant_index(25)); },
     Encoding::msgpack, "invalid value: integer `25`, expected variant index 0 <= i < 25"},
    {"invalid_type_ron", [] { return DecodeError::invalid_type(Found::unsigned_integer(5), "a string"); },
     Encoding::ron, "Expected a string but found the unsigned integer `5` instead"},
    {"yaml_tag_expectation",
     [] { return DecodeError::invalid_type(Found::of(Found::Kind::map), "a YAML tag starting with '!'"); },
     Encoding::yaml, "invalid type: map, expected a YAML tag starting with '!'"},
    {"length_mismatch", [] { return DecodeError::length_mismatch(2); }, Encoding::msgpack,
     "array had incorrect length, expected 2"},
    {"depth_msgpack", [] { return DecodeError::depth_exceeded(); }, Encoding::msgpack, "depth limit exceeded"},
    {"depth_yaml", [] { return DecodeError::depth_exceeded(); }, Encoding::yaml, "recursion limit exceeded"},
    {"position_yaml", [] { return with_position(DecodeError::missing_field("base", "SymbolPair"), 2, 1); },
     Encoding::yaml, "missing field `base` at line 2 column 1"},
    {"position_ron", [] { return with_position(DecodeError::syntax("Expected opening `(`"), 1, 5); }, Encoding::ron,
     "1:5: Expected opening `(`"},
};

class DecodeErrorText : public ::testing::TestWithParam<ErrorTextCase> {};

TEST_P(DecodeErrorText, RendersTheEncodingsWording) {
    const auto& c = GetParam();
    auto e = c.make();
    e.encoding = c.encoding;
    EXPECT_EQ(e.to_string(), c.text);
}

INSTANTIATE_TEST_SUITE_P(Codec, DecodeErrorText, ::testing::ValuesIn(error_text_cases),
                         [](const auto& info) { return std::string(info.param.name); });

struct FoundCase {
    std::string_view name;
    Found (*make)();
    std::string_view common;
    std::string_view ron;
};

const FoundCase found_cases[] = {
    {"boolean", [] { return Found::boolean(true); }, "boolean `true`", "the boolean `true`"},
    {"negative", [] { return Found::signed_integer(-7); }, "integer `-7`", "the signed integer `-7`"},
    {"whole_float_keeps_a_point", [] { return Found::floating(2); }, "floating point `2.0`",
     "the floating point number `2.0`"},
    {"infinity", [] { return Found::floating(-std::numeric_limits<double>::infinity()); }, "floating point `-inf`",
     "the floating point number `-inf`"},
    {"string_escaped", [] { return Found::string("a\"b\\\n"); }, "string \"a\\\"b\\\\\\n\"",
     "the string \"a\\\"b\\\\\\n\""},
    {"unit", [] { return Found::of(Found::Kind::unit); }, "unit value", "a unit value"},
    {"sequence", [] { return Found::of(Found::Kind::sequence); }, "sequence", "a sequence"},
    {"unit_variant", [] { return Found::of(Found::Kind::unit_variant); }, "unit variant", "a unit variant"},
};

class FoundText : public ::testing::TestWithParam<FoundCase> {};

TEST_P(FoundText, OneDescriptionPerWording) {
    const auto& c = GetParam();
    EXPECT_EQ(c.make().to_string(), c.common);
    EXPECT_EQ(c.make().ron_text(), c.ron);
}

INSTANTIATE_TEST_SUITE_P(Codec, FoundText, ::testing::ValuesIn(found_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ descriptions

TEST(RecordDescription, KeysMatchExactlyWithAliases) {
    const auto& pane = record_info<Pane>();
    EXPECT_EQ(pane.type_name, "Pane");
    EXPECT_EQ(pane.match("symbol"), 0u);
    EXPECT_EQ(pane.match("ticker"), 0u);
    EXPECT_EQ(pane.match("note"), 2u);
    for (const auto* miss : {"Symbol", "symbol ", "", "symbo"}) EXPECT_EQ(pane.match(miss), pane.unknown()) << miss;
}

TEST(RecordDescription, EnumerationsCarryNamesKindsAndAlternatives) {
    const auto& market = enum_info<Market>();
    EXPECT_EQ(market.type_name, "Market");
    EXPECT_EQ(market.match("futures"), 1u);
    EXPECT_EQ(market.match("Futures"), std::nullopt);

    const auto& align = enum_info<TextAlign>();
    EXPECT_EQ(align.match("Left"), 0u);
    EXPECT_EQ(align.alternatives(), (std::vector<std::string>{"Center", "Left", "Right"}));

    const auto& vor = enum_info<ValueOrRange>();
    EXPECT_EQ(vor.type_name, "ValueOrRange");
    ASSERT_EQ(vor.size(), 2u);
    EXPECT_EQ(vor.variants[0].name, "Single");
    EXPECT_EQ(vor.variants[0].kind, codec::VariantKind::newtype);
    EXPECT_EQ(vor.variants[1].name, "Range");
    EXPECT_EQ(vor.variants[1].kind, codec::VariantKind::tuple);
    EXPECT_EQ(vor.variants[1].arity, 2u);

    const auto& proxy = enum_info<Proxy>();
    EXPECT_EQ(proxy.variants[0].kind, codec::VariantKind::unit);
    EXPECT_EQ(proxy.variants[1].kind, codec::VariantKind::structure);
    ASSERT_NE(proxy.variants[1].fields, nullptr);
    EXPECT_EQ(proxy.variants[1].fields->match("port"), 1u);
}

// ------------------------------------------------------------ writer events

// Records the generic writer's events, to pin the protocol every encoding
// relies on.
struct EventWriter {
    static constexpr Encoding encoding = Encoding::json;
    std::string out;
    std::optional<EncodeError> error;
    void add(std::string_view s) {
        if (!out.empty()) out += ' ';
        out += s;
    }
    void write_bool(bool v) { add(v ? "true" : "false"); }
    void write_uint(std::uint64_t v, unsigned bits) { add("u" + std::to_string(bits) + ":" + std::to_string(v)); }
    void write_int(std::int64_t v, unsigned bits) { add("i" + std::to_string(bits) + ":" + std::to_string(v)); }
    void write_f32(float) { add("f32"); }
    void write_f64(double) { add("f64"); }
    void write_str(std::string_view s) { add("'" + std::string(s) + "'"); }
    void write_bytes(const codec::Bytes&) { add("bytes"); }
    void write_none() { add("none"); }
    void begin_some() { add("some("); }
    void end_some() { add(")"); }
    void begin_seq(std::size_t n) { add("seq" + std::to_string(n) + "["); }
    void seq_element() { add(","); }
    void end_seq() { add("]"); }
    void begin_tuple(std::size_t n) { add("tuple" + std::to_string(n) + "("); }
    void tuple_element() { add(","); }
    void end_tuple() { add(")"); }
    void begin_map(std::size_t n) { add("map" + std::to_string(n) + "{"); }
    void map_key() { add("k:"); }
    void map_value() { add("v:"); }
    void end_map() { add("}"); }
    void begin_record(std::string_view t, std::size_t n) { add(std::string(t) + std::to_string(n) + "("); }
    void field(std::string_view k) { add(std::string(k) + ":"); }
    void end_record() { add(")"); }
    void write_unit_variant(std::string_view t, std::size_t i, std::string_view n) {
        add(std::string(t) + "#" + std::to_string(i) + "=" + std::string(n));
    }
    void begin_newtype_variant(std::string_view t, std::size_t i, std::string_view n) {
        add(std::string(t) + "#" + std::to_string(i) + "=" + std::string(n) + "<");
    }
    void end_newtype_variant() { add(">"); }
    void begin_tuple_variant(std::string_view t, std::size_t i, std::string_view n, std::size_t k) {
        add(std::string(t) + "#" + std::to_string(i) + "=" + std::string(n) + "/" + std::to_string(k) + "<");
    }
    void end_tuple_variant() { add(">"); }
    void begin_struct_variant(std::string_view t, std::size_t i, std::string_view n, std::size_t k) {
        add(std::string(t) + "#" + std::to_string(i) + "=" + std::string(n) + "/" + std::to_string(k) + "<");
    }
    void end_struct_variant() { add(">"); }
    void fail(EncodeError e) {
        if (!error) error = std::move(e);
    }
    bool failed() const { return error.has_value(); }
};
static_assert(codec::Writer<EventWriter>);

template <class T>
std::string events(const T& v) {
    EventWriter w;
    codec::write(w, v);
    return w.out;
}

TEST(WriterEvents, GenericAlgorithmEmitsTheDocumentedOrder) {
    EXPECT_EQ(events(Volumes{{value_or_range::Single{"1"}, value_or_range::Range{"2", "3"}}, 4}),
              "Volumes2( values: seq2[ , ValueOrRange#0=Single< '1' > , ValueOrRange#1=Range/2< , '2' , '3' > ] "
              "active: u64:4 )");
    EXPECT_EQ(events(Proxy{proxy::Custom{"eu", 1}}), "Proxy#1=Custom/2< name: 'eu' port: some( u16:1 ) >");
    EXPECT_EQ(events(Pane{"X", -2, std::nullopt}), "Pane3( symbol: 'X' depth: i32:-2 note: none )");
    EXPECT_EQ(events(std::map<Market, std::array<int, 1>>{{Market::Futures, {7}}}),
              "map1{ k: Market#1=futures v: tuple1( , i32:7 ) }");
}

TEST(WriterEvents, OmitAbsentRuleDropsKeyAndCount) {
    EXPECT_EQ(events(Sparse{"a", std::nullopt, 3}), "Sparse2( id: 'a' level: some( i8:3 ) )");
    EXPECT_EQ(events(Sparse{"a", "k", std::nullopt}), "Sparse2( id: 'a' pub_key: some( 'k' ) )");
}

TEST(WriterEvents, ValueOutsideTheEnumFailsTheWriter) {
    EventWriter w;
    codec::write(w, static_cast<Market>(9));
    ASSERT_TRUE(w.error.has_value());
    EXPECT_EQ(w.error->to_string(), "value outside enum Market");
}

// ------------------------------------------------------------ UTF-8

struct Utf8Case {
    std::string_view name;
    std::string_view bytes;
    bool valid;
    std::string_view lossy;
};

const Utf8Case utf8_cases[] = {
    {"ascii", "abc", true, "abc"},
    {"euro_sign", "\xE2\x82\xAC", true, "\xE2\x82\xAC"},
    {"four_bytes", "\xF0\x9F\x98\x80", true, "\xF0\x9F\x98\x80"},
    {"lone_continuation", "a\x80" "b", false, "a\xEF\xBF\xBD" "b"},
    {"overlong_nul", "\xC0\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"surrogate", "\xED\xA0\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"beyond_unicode", "\xF4\x90\x80\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"truncated_sequence_is_one_replacement", "\xE2\x82" "x", false, "\xEF\xBF\xBD" "x"},
};

class Utf8 : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8, ValidatesAndReplaces) {
    const auto& c = GetParam();
    EXPECT_EQ(codec::is_valid_utf8(c.bytes), c.valid);
    EXPECT_EQ(codec::lossy_utf8(c.bytes), c.lossy);
}

INSTANTIATE_TEST_SUITE_P(Codec, Utf8, ::testing::ValuesIn(utf8_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
