#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <boost/describe.hpp>
#include <gtest/gtest.h>

#include "core/codec/json_reader.h"
#include "core/codec/json_writer.h"
#include "core/util/decimal.h"

namespace json_reader_test {

using quelt_core::codec::VariantKind;
using quelt_core::util::Decimal;

enum class Side { Buy, Sell };
BOOST_DESCRIBE_ENUM(Side, Buy, Sell)

enum class MarketType { Spot, Futures, Forex, Moex };
BOOST_DESCRIBE_ENUM(MarketType, Spot, Futures, Forex, Moex)

struct Order {
    std::string symbol;
    Side side = Side::Buy;
    Decimal price;
    std::optional<Decimal> stop;
    std::optional<std::string> client_id;
    std::uint64_t time = 0;
};
BOOST_DESCRIBE_STRUCT(Order, (), (symbol, side, price, stop, client_id, time))

namespace event {
struct Ping {};
BOOST_DESCRIBE_STRUCT(Ping, (), ())
struct Text {
    static constexpr auto variant_kind = VariantKind::newtype;
    std::string value;
};
BOOST_DESCRIBE_STRUCT(Text, (), (value))
struct Level {
    static constexpr auto variant_kind = VariantKind::tuple;
    Decimal price;
    Decimal size;
};
BOOST_DESCRIBE_STRUCT(Level, (), (price, size))
struct Fill {
    std::string id;
    Side side = Side::Buy;
};
BOOST_DESCRIBE_STRUCT(Fill, (), (id, side))
}  // namespace event

struct Event : std::variant<event::Ping, event::Text, event::Level, event::Fill> {
    using variant::variant;
};

struct Ticker {
    Decimal price;
};
BOOST_DESCRIBE_STRUCT(Ticker, (), (price))

struct Envelope {
    std::vector<Event> events;
    std::map<MarketType, std::uint32_t> counts;
    std::map<std::uint32_t, std::string> names;
};
BOOST_DESCRIBE_STRUCT(Envelope, (), (events, counts, names))

// A case reads `input` and either writes it back as `written` (compact
// JSON, every field present) or fails with exactly the wording `error`
// (where each error stands in the input is JsonErrorPosition's concern).
struct ReadCase {
    std::string_view name;
    std::string_view input;
    std::string_view written;
    std::string_view error;
};

template <class T>
void check_read(const ReadCase& c) {
    const auto got = quelt_core::codec::from_json<T>(c.input);
    if (!c.error.empty()) {
        ASSERT_FALSE(got.has_value()) << quelt_core::codec::to_json(*got).value_or("?");
        EXPECT_EQ(got.error().message_text(), c.error);
        EXPECT_EQ(got.error().encoding, quelt_core::codec::Encoding::json);
        EXPECT_TRUE(got.error().position.has_value()) << got.error().to_string();
        return;
    }
    ASSERT_TRUE(got.has_value()) << got.error().to_string();
    const auto text = quelt_core::codec::to_json(*got);
    ASSERT_TRUE(text.has_value()) << text.error().to_string();
    EXPECT_EQ(*text, c.written);
}

constexpr std::string_view full_order =
    R"({"symbol":"BTCUSDT","side":"Sell","price":"27000.10","stop":"26000","client_id":"c-1","time":1700000000000})";

constexpr ReadCase order_cases[] = {
    {"all_fields", full_order, full_order, ""},
    {"any_key_order_and_unknown_keys_skipped",
     R"({"time":5,"extra":{"a":[1,{"b":null}],"c":"d"},"price":"1","client_id":null,"side":"Buy","symbol":"X","stop":null})",
     R"({"symbol":"X","side":"Buy","price":"1","stop":null,"client_id":null,"time":5})", ""},
    {"optional_missing_reads_absent", R"({"symbol":"X","side":"Buy","price":"1","time":5})",
     R"({"symbol":"X","side":"Buy","price":"1","stop":null,"client_id":null,"time":5})", ""},
    {"escaped_text_unescaped", R"({"symbol":"a\"b\\c\u00e9\n","side":"Buy","price":"1","time":5})",
     R"({"symbol":"a\"b\\c)"
     "\xc3\xa9"
     R"(\n","side":"Buy","price":"1","stop":null,"client_id":null,"time":5})",
     ""},
    {"positional_record", R"(["X","Sell","2.5",null,"id",7])",
     R"({"symbol":"X","side":"Sell","price":"2.5","stop":null,"client_id":"id","time":7})", ""},

    {"missing_required", R"({"symbol":"X","side":"Buy","time":5})", "", "missing field `price`"},
    {"first_missing_in_declaration_order", R"({"time":5,"symbol":"X"})", "", "missing field `side`"},
    {"duplicate_even_when_equal", R"({"symbol":"X","symbol":"X","side":"Buy","price":"1","time":5})", "",
     "duplicate field `symbol`"},
    {"duplicate_optional", R"({"stop":null,"stop":"1","symbol":"X","side":"Buy","price":"1","time":5})", "",
     "duplicate field `stop`"},
    {"number_for_text", R"({"symbol":5,"side":"Buy","price":"1","time":5})", "",
     "invalid type: integer `5`, expected a string"},
    {"null_for_text", R"({"symbol":null,"side":"Buy","price":"1","time":5})", "",
     "invalid type: null, expected a string"},
    {"bool_for_decimal", R"({"symbol":"X","side":"Buy","price":true,"time":5})", "",
     "invalid type: boolean `true`, expected a decimal"},
    {"text_not_a_decimal", R"({"symbol":"X","side":"Buy","price":"abc","time":5})", "",
     "invalid value: string \"abc\", expected a decimal"},
    {"unknown_variant_exact_case", R"({"symbol":"X","side":"buy","price":"1","time":5})", "",
     "unknown variant `buy`, expected `Buy` or `Sell`"},
    {"negative_for_unsigned", R"({"symbol":"X","side":"Buy","price":"1","time":-1})", "",
     "invalid value: integer `-1`, expected u64"},
    {"fraction_for_unsigned", R"({"symbol":"X","side":"Buy","price":"1","time":1.5})", "",
     "invalid type: floating point `1.5`, expected u64"},
    {"text_for_unsigned", R"({"symbol":"X","side":"Buy","price":"1","time":"17"})", "",
     "invalid type: string \"17\", expected u64"},
    {"array_for_record_text", R"("X")", "", "invalid type: string \"X\", expected struct Order"},
    {"positional_too_long", R"(["X","Sell","2.5",null,"id",7,8])", "",
     "invalid length 7, expected struct Order with 6 elements"},
    {"positional_too_short", R"(["X","Sell"])", "", "invalid length 2, expected struct Order with 6 elements"},
};

class JsonReadOrder : public ::testing::TestWithParam<ReadCase> {};
TEST_P(JsonReadOrder, MatchesTable) { check_read<Order>(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Json, JsonReadOrder, ::testing::ValuesIn(order_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Prices sent as JSON numbers keep the digits they were written with.
struct DecimalCase {
    std::string_view name;
    std::string_view number;
    std::string_view decimal;  // empty: refused
};

constexpr DecimalCase decimal_cases[] = {
    {"one_tenth", "0.1", "0.1"},
    {"trailing_zero_kept", "27000.10", "27000.10"},
    {"integer", "42", "42"},
    {"negative", "-2.50", "-2.50"},
    {"small_exponent", "1e-8", "0.00000001"},
    {"exponent_with_fraction", "1.25E+3", "1250"},
    {"exponent_inside_digits", "123.456e1", "1234.56"},
    {"negative_exponent_fraction", "-2.5e-1", "-0.25"},
    {"zero_with_exponent", "0.0e1", "0"},
    {"beyond_double_precision", "12345678901234567890.123456789", "12345678901234567890.123456789"},
    {"beyond_u64", "79228162514264337593543950335", "79228162514264337593543950335"},
    {"too_many_digits", "792281625142643375935439503350", ""},
    {"scale_beyond_decimal_rounds_like_text", "1e-40", "0.0000000000000000000000000000"},
    {"huge_exponent", "1e400", ""},
};

class JsonReadDecimalNumber : public ::testing::TestWithParam<DecimalCase> {};

TEST_P(JsonReadDecimalNumber, KeepsWrittenDigits) {
    const auto& c = GetParam();
    const auto got = quelt_core::codec::from_json<Decimal>(std::string(c.number));
    if (c.decimal.empty()) {
        ASSERT_FALSE(got.has_value()) << got->to_string();
        EXPECT_TRUE(got.error().message_text().starts_with("invalid value: ")) << got.error().to_string();
        EXPECT_TRUE(got.error().message_text().ends_with(", expected a decimal")) << got.error().to_string();
        return;
    }
    ASSERT_TRUE(got.has_value()) << got.error().to_string();
    EXPECT_EQ(got->to_string(), c.decimal);
    // The same digits sent as a string read alike.
    const auto quoted = quelt_core::codec::from_json<Decimal>("\"" + std::string(c.decimal) + "\"");
    ASSERT_TRUE(quoted.has_value());
    EXPECT_EQ(*quoted, *got);
}

INSTANTIATE_TEST_SUITE_P(Json, JsonReadDecimalNumber, ::testing::ValuesIn(decimal_cases),
                         [](const auto& info) { return std::string(info.param.name); });

constexpr ReadCase envelope_cases[] = {
    {"every_variant_form",
     R"({"events":["Ping",{"Ping":null},{"Text":"hi"},{"Level":["1.5",2]},{"Fill":{"side":"Sell","id":"f"}},{"Fill":["g","Buy"]}],"counts":{},"names":{}})",
     R"({"events":["Ping","Ping",{"Text":"hi"},{"Level":["1.5","2"]},{"Fill":{"id":"f","side":"Sell"}},{"Fill":{"id":"g","side":"Buy"}}],"counts":{},"names":{}})",
     ""},
    {"enum_and_integer_map_keys", R"({"events":[],"counts":{"Futures":2,"Spot":1},"names":{"10":"b","2":"a"}})",
     R"({"events":[],"counts":{"Spot":1,"Futures":2},"names":{"2":"a","10":"b"}})", ""},

    {"unknown_variant", R"({"events":[{"Nope":1}],"counts":{},"names":{}})", "",
     "unknown variant `Nope`, expected one of `Ping`, `Text`, `Level`, `Fill`"},
    {"nested_unknown_variant", R"({"events":[{"Fill":{"id":"f","side":"Hold"}}],"counts":{},"names":{}})", "",
     "unknown variant `Hold`, expected `Buy` or `Sell`"},
    {"content_variant_given_bare", R"({"events":["Text"],"counts":{},"names":{}})", "",
     "invalid type: unit variant, expected newtype variant"},
    {"unit_variant_with_content", R"({"events":[{"Ping":1}],"counts":{},"names":{}})", "",
     "invalid type: integer `1`, expected unit variant"},
    {"tuple_too_short", R"({"events":[{"Level":["1"]}],"counts":{},"names":{}})", "",
     "invalid length 1, expected tuple variant Event::Level with 2 elements"},
    {"tuple_too_long", R"({"events":[{"Level":["1","2","3"]}],"counts":{},"names":{}})", "",
     "invalid length 3, expected tuple variant Event::Level with 2 elements"},
    {"tuple_not_array", R"({"events":[{"Level":"1"}],"counts":{},"names":{}})", "",
     "invalid type: string \"1\", expected tuple variant"},
    {"two_member_object", R"({"events":[{"Ping":null,"Text":"a"}],"counts":{},"names":{}})", "",
     "invalid type: map, expected enum Event"},
    {"number_for_enum", R"({"events":[5],"counts":{},"names":{}})", "",
     "invalid type: integer `5`, expected enum Event"},
    {"missing_field_in_struct_variant", R"({"events":[{"Fill":{"id":"f"}}],"counts":{},"names":{}})", "",
     "missing field `side`"},
    {"unknown_enum_key", R"({"events":[],"counts":{"spot":1},"names":{}})", "",
     "unknown variant `spot`, expected one of `Spot`, `Futures`, `Forex`, `Moex`"},
    {"text_integer_key", R"({"events":[],"counts":{},"names":{"x":"a"}})", "",
     "invalid type: string \"x\", expected u32"},
    {"object_for_list", R"({"events":{},"counts":{},"names":{}})", "", "invalid type: map, expected a sequence"},
};

class JsonReadVariants : public ::testing::TestWithParam<ReadCase> {};
TEST_P(JsonReadVariants, MatchesTable) { check_read<Envelope>(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Json, JsonReadVariants, ::testing::ValuesIn(envelope_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A value error names where the reader stood, as a syntax error does: the
// last byte of a value it read, the opening bracket of one it refused, the
// closing bracket of an object or array that ended too early.
struct PositionCase {
    std::string_view name;
    std::string (*read)(std::string_view);
    std::string_view input;
    std::string_view error;
};

template <class T>
std::string error_text(std::string_view input) {
    const auto got = quelt_core::codec::from_json<T>(input);
    return got ? std::string("read") : got.error().to_string();
}

constexpr PositionCase position_cases[] = {
    {"unknown_variant_at_end_of_name", error_text<Order>,
     "{\n  \"symbol\": \"X\",\n  \"side\": \"buy\",\n  \"price\": \"1\",\n  \"time\": 5\n}",
     "unknown variant `buy`, expected `Buy` or `Sell` at line 3 column 15"},
    {"scalar_of_wrong_type_at_its_last_byte", error_text<Order>, "{\n  \"symbol\": 125,\n  \"side\": \"Buy\"}",
     "invalid type: integer `125`, expected a string at line 2 column 15"},
    {"object_of_wrong_type_at_its_opening", error_text<Order>, "{\n  \"symbol\": {\"a\": 1}\n}",
     "invalid type: map, expected a string at line 2 column 13"},
    {"missing_field_at_closing_brace", error_text<Order>, "{\n  \"symbol\": \"X\",\n  \"time\": 5\n}",
     "missing field `side` at line 4 column 1"},
    {"missing_field_after_skipped_value", error_text<Order>, R"({"symbol":"X","extra":[1,{"b":2}]})",
     "missing field `side` at line 1 column 34"},
    {"duplicate_at_repeated_key", error_text<Order>, "{\"symbol\":\"X\",\n \"symbol\":\"X\"}",
     "duplicate field `symbol` at line 2 column 9"},
    {"bad_decimal_text", error_text<Order>, R"({"symbol":"X","side":"Buy","price":"abc","time":5})",
     "invalid value: string \"abc\", expected a decimal at line 1 column 40"},
    {"escaped_quote_and_brace_before_fault", error_text<Order>, R"({"symbol":"a\"}b","side":"buy"})",
     "unknown variant `buy`, expected `Buy` or `Sell` at line 1 column 30"},
    {"short_array_at_closing_bracket", error_text<Order>, "[\"X\",\n \"Sell\"\n]",
     "invalid length 2, expected struct Order with 6 elements at line 3 column 1"},
    {"long_array_at_first_extra_element", error_text<Order>, R"(["X","Sell","2.5",null,"id",7,8])",
     "invalid length 7, expected struct Order with 6 elements at line 1 column 31"},
    {"one_field_record_says_element", error_text<Ticker>, "[]",
     "invalid length 0, expected struct Ticker with 1 element at line 1 column 2"},
    {"tagged_unknown_variant_at_name", error_text<Envelope>, R"({"events":[{"Nope":1}],"counts":{},"names":{}})",
     "unknown variant `Nope`, expected one of `Ping`, `Text`, `Level`, `Fill` at line 1 column 18"},
    {"long_tuple_at_first_extra_element", error_text<Envelope>,
     R"({"events":[{"Level":["1","2",["3"]]}],"counts":{},"names":{}})",
     "invalid length 3, expected tuple variant Event::Level with 2 elements at line 1 column 30"},
    {"bare_name_of_content_variant", error_text<Envelope>, R"({"events":["Text"],"counts":{},"names":{}})",
     "invalid type: unit variant, expected newtype variant at line 1 column 17"},
    {"map_key_of_wrong_kind", error_text<Envelope>, R"({"events":[],"counts":{},"names":{"x":"a"}})",
     "invalid type: string \"x\", expected u32 at line 1 column 37"},
};

class JsonErrorPosition : public ::testing::TestWithParam<PositionCase> {};
TEST_P(JsonErrorPosition, NamesLineAndColumn) { EXPECT_EQ(GetParam().read(GetParam().input), GetParam().error); }
INSTANTIATE_TEST_SUITE_P(Json, JsonErrorPosition, ::testing::ValuesIn(position_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A reader started inside a document counts lines and columns in the whole
// text, where the user will look for them.
TEST(JsonErrorPosition, ReaderInsideDocumentCountsFromTextStart) {
    const auto doc = quelt_core::codec::JsonDocument::parse(R"({"data":{"symbol":"X"}})");
    ASSERT_TRUE(doc.has_value());
    const auto data = doc->member(0, "data");
    ASSERT_TRUE(data.has_value());
    const auto got = quelt_core::codec::read_json<Order>(*doc, *data);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().to_string(), "missing field `side` at line 1 column 22");
}

// Malformed text: the parser's reason with the line and column where it
// stopped.
struct SyntaxCase {
    std::string_view name;
    std::string input;
    std::string_view error;
};

const SyntaxCase syntax_cases[] = {
    {"empty", "", "unexpected end of input at line 1 column 1"},
    {"truncated", "{\"symbol\":\"BTC", "unexpected end of input at line 1 column 15"},
    {"trailing_comma", "{\"a\":1,}", "syntax error at line 1 column 8"},
    {"second_line", "{\n  \"a\": tru\n}", "syntax error at line 2 column 8"},
    {"trailing_characters", "{} x", "trailing characters at line 1 column 4"},
    {"invalid_utf8", "\"a\xff\"", "syntax error at line 1 column 3"},
    {"too_deep", std::string(200, '[') + std::string(200, ']'), "recursion limit exceeded at line 1 column 129"},
};

class JsonSyntax : public ::testing::TestWithParam<SyntaxCase> {};

TEST_P(JsonSyntax, ReportsReasonAndPosition) {
    const auto& c = GetParam();
    const auto got = quelt_core::codec::from_json<Order>(c.input);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().to_string(), c.error);
}

INSTANTIATE_TEST_SUITE_P(Json, JsonSyntax, ::testing::ValuesIn(syntax_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(JsonDocument, MemberFindsValueByKey) {
    const auto doc = quelt_core::codec::JsonDocument::parse(R"({"a":[1,{"x":2}],"stream":"btc@depth","b":null})");
    ASSERT_TRUE(doc.has_value());
    const auto stream = doc->member(0, "stream");
    ASSERT_TRUE(stream.has_value());
    EXPECT_EQ(doc->nodes()[*stream].text, "btc@depth");
    EXPECT_FALSE(doc->member(0, "x").has_value());           // only direct members
    EXPECT_FALSE(doc->member(*stream, "stream").has_value());  // not an object
    const auto b = doc->member(0, "b");
    ASSERT_TRUE(b.has_value());
    const auto text = quelt_core::codec::read_json<std::optional<std::string>>(*doc, *b);
    ASSERT_TRUE(text.has_value());
    EXPECT_FALSE(text->has_value());
}

// Parsed documents reuse a per-thread buffer; documents alive at the same
// time must never share it.
TEST(JsonDocument, LiveDocumentsKeepTheirOwnNodes) {
    using quelt_core::codec::JsonDocument;
    auto first = JsonDocument::parse(R"(["first",1])");
    ASSERT_TRUE(first.has_value());
    {
        auto second = JsonDocument::parse(R"({"second":[true,false,null]})");
        ASSERT_TRUE(second.has_value());
        EXPECT_EQ(second->nodes().size(), 6u);
    }
    auto third = JsonDocument::parse(R"("third")");  // likely takes the second's buffer
    ASSERT_TRUE(third.has_value());
    ASSERT_EQ(first->nodes().size(), 3u);
    EXPECT_EQ(first->nodes()[1].text, "first");
    EXPECT_EQ(first->nodes()[2].text, "1");
    EXPECT_EQ(third->root().text, "third");
}

TEST(JsonDocument, DenseBodiesGrowPastTheFirstGuess) {
    for (const std::string_view element : {"1", "[]", "{}"}) {
        std::string text = "[";
        for (int i = 0; i < 20000; ++i) {
            if (i) text += ',';
            text += element;
        }
        text += ']';
        const auto doc = quelt_core::codec::JsonDocument::parse(text);
        ASSERT_TRUE(doc.has_value()) << element;
        EXPECT_EQ(doc->root().count, 20000u);
        EXPECT_EQ(doc->nodes().size(), 20001u);
        EXPECT_EQ(doc->root().next, 20001u);
    }
}

}  // namespace json_reader_test
