#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include <boost/describe.hpp>
#include <gtest/gtest.h>

#include "core/codec/debug_text.h"
#include "core/util/decimal.h"

namespace debug_text_test {

using quelt_core::codec::debug_text;
using quelt_core::codec::DebugStyle;
using quelt_core::codec::VariantKind;
using quelt_core::util::Decimal;

enum class ExchangeName { Alor, Binance, BingX, Xt };
BOOST_DESCRIBE_ENUM(ExchangeName, Alor, Binance, BingX, Xt)
enum class MarketType { Spot, Futures, Forex, Moex };
BOOST_DESCRIBE_ENUM(MarketType, Spot, Futures, Forex, Moex)

struct Exchange {
    ExchangeName name = ExchangeName::Alor;
    MarketType market_type = MarketType::Spot;
};
BOOST_DESCRIBE_STRUCT(Exchange, (), (name, market_type))

struct SymbolPair {
    std::string base;
    std::string quote;
};
BOOST_DESCRIBE_STRUCT(SymbolPair, (), (base, quote))

struct Empty {};
BOOST_DESCRIBE_STRUCT(Empty, (), ())

struct Credentials {
    std::string api_key;
    std::optional<std::string> secret;
    std::string label;
};
BOOST_DESCRIBE_STRUCT(Credentials, (), (api_key, secret, label))
struct CredentialsRules {
    static constexpr std::array secret{std::string_view{"api_key"}, std::string_view{"secret"}};
};
CredentialsRules codec_rules(const Credentials*);

namespace response {
struct Pong {};
BOOST_DESCRIBE_STRUCT(Pong, (), ())
struct Order {
    static constexpr auto variant_kind = VariantKind::newtype;
    Exchange value;
};
BOOST_DESCRIBE_STRUCT(Order, (), (value))
struct Legs {
    static constexpr auto variant_kind = VariantKind::tuple;
    std::uint64_t order_id = 0;
    std::string client_id;
};
BOOST_DESCRIBE_STRUCT(Legs, (), (order_id, client_id))
struct Signed {
    std::string payload;
    std::string signature;
};
BOOST_DESCRIBE_STRUCT(Signed, (), (payload, signature))
struct SignedRules {
    static constexpr std::array secret{std::string_view{"signature"}};
};
SignedRules codec_rules(const Signed*);
}  // namespace response

struct Response : std::variant<response::Pong, response::Order, response::Legs, response::Signed> {
    using variant::variant;
};

// An error type with a hand-written Debug text, as the error types have.
struct WsError {
    std::string debug_string() const { return "ConnectionClosed"; }
};

struct Report {
    std::optional<Decimal> price;
    std::vector<Response> responses;
    std::map<std::string, std::pair<int, bool>> by_key;
    WsError error;
};
BOOST_DESCRIBE_STRUCT(Report, (), (price, responses, by_key, error))

Decimal dec(std::string_view text) { return Decimal::parse(text).value(); }

struct DebugCase {
    std::string_view name;
    std::string (*text)(DebugStyle);
    std::string_view compact;
    std::string_view alternate;
};

const DebugCase debug_cases[] = {
    {"exchange", [](DebugStyle s) { return debug_text(Exchange{ExchangeName::Binance, MarketType::Spot}, s); },
     "Exchange { name: Binance, market_type: Spot }",
     "Exchange {\n"
     "    name: Binance,\n"
     "    market_type: Spot,\n"
     "}"},
    {"mixed_case_names_unchanged",
     [](DebugStyle s) { return debug_text(Exchange{ExchangeName::BingX, MarketType::Moex}, s); },
     "Exchange { name: BingX, market_type: Moex }",
     "Exchange {\n    name: BingX,\n    market_type: Moex,\n}"},
    {"symbol_pair_quoted", [](DebugStyle s) { return debug_text(SymbolPair{"BTC", "USDT"}, s); },
     R"(SymbolPair { base: "BTC", quote: "USDT" })",
     "SymbolPair {\n    base: \"BTC\",\n    quote: \"USDT\",\n}"},
    {"text_escapes", [](DebugStyle s) { return debug_text(std::string("a\"b\\c\n\t\r\0'\x1b\x7f", 12), s); },
     R"("a\"b\\c\n\t\r\0'\u{1b}\u{7f}")", R"("a\"b\\c\n\t\r\0'\u{1b}\u{7f}")"},
    {"empty_record", [](DebugStyle s) { return debug_text(Empty{}, s); }, "Empty", "Empty"},
    {"unit_variant_bare", [](DebugStyle s) { return debug_text(Response{response::Pong{}}, s); }, "Pong", "Pong"},
    {"newtype_of_record",
     [](DebugStyle s) { return debug_text(Response{response::Order{{ExchangeName::Xt, MarketType::Futures}}}, s); },
     "Order(Exchange { name: Xt, market_type: Futures })",
     "Order(\n"
     "    Exchange {\n"
     "        name: Xt,\n"
     "        market_type: Futures,\n"
     "    },\n"
     ")"},
    {"tuple_variant", [](DebugStyle s) { return debug_text(Response{response::Legs{7, "c-1"}}, s); },
     R"(Legs(7, "c-1"))", "Legs(\n    7,\n    \"c-1\",\n)"},
    {"optional_and_empty_list",
     [](DebugStyle s) { return debug_text(std::pair<std::optional<int>, std::vector<int>>{}, s); },
     "(None, [])", "(\n    None,\n    [],\n)"},
    {"report_nested",
     [](DebugStyle s) {
         Report r{dec("27000.10"),
                  {response::Pong{}, response::Legs{1, "x"}},
                  {{"k", {-3, true}}},
                  {}};
         return debug_text(r, s);
     },
     R"(Report { price: Some(27000.10), responses: [Pong, Legs(1, "x")], by_key: {"k": (-3, true)}, error: ConnectionClosed })",
     "Report {\n"
     "    price: Some(\n"
     "        27000.10,\n"
     "    ),\n"
     "    responses: [\n"
     "        Pong,\n"
     "        Legs(\n"
     "            1,\n"
     "            \"x\",\n"
     "        ),\n"
     "    ],\n"
     "    by_key: {\n"
     "        \"k\": (\n"
     "            -3,\n"
     "            true,\n"
     "        ),\n"
     "    },\n"
     "    error: ConnectionClosed,\n"
     "}"},
    {"floats",
     [](DebugStyle s) { return debug_text(std::vector<double>{1.0, 0.1, -0.0, 1e-7, 1e16, 2.5e-300, NAN}, s); },
     "[1.0, 0.1, -0.0, 1e-7, 1e16, 2.5e-300, NaN]",
     "[\n    1.0,\n    0.1,\n    -0.0,\n    1e-7,\n    1e16,\n    2.5e-300,\n    NaN,\n]"},
    {"array_and_single_tuple",
     [](DebugStyle s) { return debug_text(std::pair<std::array<int, 2>, std::tuple<bool>>{{1, 2}, {false}}, s); },
     "([1, 2], (false,))", "(\n    [\n        1,\n        2,\n    ],\n    (\n        false,\n    ),\n)"},
};

class DebugText : public ::testing::TestWithParam<DebugCase> {};

TEST_P(DebugText, CompactAndAlternateForms) {
    const auto& c = GetParam();
    EXPECT_EQ(c.text(DebugStyle::compact), c.compact);
    EXPECT_EQ(c.text(DebugStyle::alternate), c.alternate);
}

INSTANTIATE_TEST_SUITE_P(Debug, DebugText, ::testing::ValuesIn(debug_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Probe secrets planted at every depth must not reach either form.
TEST(DebugTextSecrets, MaskedWhereverTheRecordStands) {
    constexpr std::string_view probe_key = "PROBE-KEY-7f3a";
    constexpr std::string_view probe_secret = "PROBE-SECRET-91c2";
    const Credentials creds{std::string(probe_key), std::string(probe_secret), "main"};
    const std::map<std::string, std::vector<Credentials>> nested{{"acct", {creds}}};
    const Response signed_response{response::Signed{"body", std::string(probe_secret)}};

    EXPECT_EQ(debug_text(creds), R"(Credentials { api_key: ***, secret: ***, label: "main" })");
    EXPECT_EQ(debug_text(signed_response), R"(Signed { payload: "body", signature: *** })");
    for (const auto style : {DebugStyle::compact, DebugStyle::alternate}) {
        for (const auto& text : {debug_text(creds, style), debug_text(nested, style),
                                 debug_text(std::optional<Response>(signed_response), style)}) {
            EXPECT_EQ(text.find(probe_key), std::string::npos) << text;
            EXPECT_EQ(text.find(probe_secret), std::string::npos) << text;
            EXPECT_NE(text.find("***"), std::string::npos) << text;
        }
    }
    // An absent secret is masked too: whether one is set is not for logs.
    EXPECT_EQ(debug_text(Credentials{"k", std::nullopt, "l"}), R"(Credentials { api_key: ***, secret: ***, label: "l" })");
}

}  // namespace debug_text_test
