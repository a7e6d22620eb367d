#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

#include <boost/describe.hpp>
#include <gtest/gtest.h>

#include "core/codec/json_reader.h"
#include "core/codec/json_writer.h"
#include "core/util/decimal.h"

namespace json_writer_test {

using quelt_core::codec::EncodeResult;
using quelt_core::codec::to_json;
using quelt_core::codec::VariantKind;
using quelt_core::util::Decimal;

Decimal dec(std::string_view text) { return Decimal::parse(text).value(); }

struct Request {
    std::string symbol;
    Decimal quantity;
    std::optional<Decimal> price;
    bool reduce_only = false;
    double ratio = 0;
};
BOOST_DESCRIBE_STRUCT(Request, (), (symbol, quantity, price, reduce_only, ratio))

struct Sparse {
    std::string op;
    std::optional<std::string> id;
};
BOOST_DESCRIBE_STRUCT(Sparse, (), (op, id))
struct SparseRules {
    static constexpr bool omit_absent = true;
};
SparseRules codec_rules(const Sparse*);

struct Holder {
    std::map<std::vector<int>, int> bad_keys;
};
BOOST_DESCRIBE_STRUCT(Holder, (), (bad_keys))

// A case writes one value; `written` empty means the writer must fail.
struct WriteCase {
    std::string_view name;
    EncodeResult<std::string> (*write)();
    std::string_view written;
};

const WriteCase write_cases[] = {
    {"record_keys_in_order_decimals_as_text",
     [] { return to_json(Request{"BTCUSDT", dec("0.0010"), dec("27000.10"), true, 0.1}); },
     R"({"symbol":"BTCUSDT","quantity":"0.0010","price":"27000.10","reduce_only":true,"ratio":0.1})"},
    {"absent_optional_is_null", [] { return to_json(Request{"X", dec("1"), std::nullopt, false, 1e-8}); },
     R"({"symbol":"X","quantity":"1","price":null,"reduce_only":false,"ratio":1e-08})"},
    {"absent_optional_left_out_by_rule", [] { return to_json(Sparse{"ping", std::nullopt}); }, R"({"op":"ping"})"},
    {"string_escapes", [] { return to_json(std::string("q\"b\\s\n\t\x01\x1f/\xc3\xa9")); },
     R"("q\"b\\s\n\t\u0001\u001f/)"
     "\xc3\xa9"
     R"(")"},
    {"integer_extremes",
     [] {
         return to_json(std::tuple<std::int64_t, std::uint64_t>{std::numeric_limits<std::int64_t>::min(),
                                                                 std::numeric_limits<std::uint64_t>::max()});
     },
     "[-9223372036854775808,18446744073709551615]"},
    {"integer_map_keys_quoted",
     [] { return to_json(std::map<int, std::vector<bool>>{{-1, {true}}, {2, {}}}); }, R"({"-1":[true],"2":[]})"},
    {"empty_containers", [] { return to_json(std::tuple<std::vector<int>, std::map<std::string, int>>{}); },
     "[[],{}]"},

    {"nan_refused", [] { return to_json(std::nan("")); }, ""},
    {"infinity_refused", [] { return to_json(std::numeric_limits<double>::infinity()); }, ""},
    {"invalid_utf8_refused", [] { return to_json(std::string("a\xff")); }, ""},
    {"list_as_key_refused", [] { return to_json(Holder{{{{1}, 2}}}); }, ""},
};

class JsonWrite : public ::testing::TestWithParam<WriteCase> {};

TEST_P(JsonWrite, MatchesTable) {
    const auto& c = GetParam();
    const auto got = c.write();
    if (c.written.empty()) {
        EXPECT_FALSE(got.has_value()) << *got;
        return;
    }
    ASSERT_TRUE(got.has_value()) << got.error().to_string();
    EXPECT_EQ(*got, c.written);
}

INSTANTIATE_TEST_SUITE_P(Json, JsonWrite, ::testing::ValuesIn(write_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(JsonWrite, DoublesReadBackExactly) {
    for (const double v : {0.1, 1e-8, 123456.789, -2.5e300, 5e-324}) {
        const auto text = to_json(v);
        ASSERT_TRUE(text.has_value());
        const auto back = quelt_core::codec::from_json<double>(*text);
        ASSERT_TRUE(back.has_value()) << *text;
        EXPECT_EQ(*back, v) << *text;
    }
}

}  // namespace json_writer_test
