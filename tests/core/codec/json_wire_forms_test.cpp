// The rules a venue states beside its wire records: renamed keys,
// internally tagged and untagged variant types, payloads kept as JSON text,
// decimals read in place.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <boost/describe.hpp>
#include <gtest/gtest.h>

#include "core/codec/json_reader.h"
#include "core/codec/json_text.h"
#include "core/codec/json_writer.h"
#include "core/util/decimal.h"

namespace json_wire_forms_test {

using quelt_core::codec::FieldRename;
using quelt_core::codec::JsonText;
using quelt_core::codec::VariantKind;
using quelt_core::util::Decimal;

struct Trade {
    std::string symbol;
    Decimal price;
    std::int64_t time_ms = 0;
    std::optional<std::string> client_id;
};
BOOST_DESCRIBE_STRUCT(Trade, (), (symbol, price, time_ms, client_id))
struct TradeRules {
    static constexpr std::array rename{FieldRename{"symbol", "s"}, FieldRename{"price", "p"},
                                       FieldRename{"time_ms", "T"}, FieldRename{"client_id", "c"}};
    static constexpr std::array defaulted{std::string_view{"T"}};
};
TradeRules codec_rules(const Trade*);

namespace event {
struct trade {
    Trade body;
    static constexpr auto variant_kind = VariantKind::newtype;
};
BOOST_DESCRIBE_STRUCT(trade, (), (body))
struct ping {};
BOOST_DESCRIBE_STRUCT(ping, (), ())
struct Unknown {
    std::string kind;
};
BOOST_DESCRIBE_STRUCT(Unknown, (), (kind))
struct UnknownRules {
    static constexpr std::array keys{std::string_view{"e"}};
};
UnknownRules codec_rules(const Unknown*);
}  // namespace event

struct Event : std::variant<event::trade, event::ping, event::Unknown> {
    using variant::variant;
};
struct EventRules {
    static constexpr std::string_view tag = "e";
    static constexpr std::string_view other = "Unknown";
};
EventRules codec_rules(const Event*);

// Without `other`, an unknown name is an error.
struct StrictEvent : std::variant<event::trade, event::ping> {
    using variant::variant;
};
struct StrictEventRules {
    static constexpr std::string_view tag = "e";
};
StrictEventRules codec_rules(const StrictEvent*);

namespace reply {
struct Ok {
    std::string id;
    std::optional<JsonText> result;
};
BOOST_DESCRIBE_STRUCT(Ok, (), (id, result))
struct Refused {
    std::int64_t code = 0;
    std::string msg;
};
BOOST_DESCRIBE_STRUCT(Refused, (), (code, msg))
struct Keys {
    static constexpr auto variant_kind = VariantKind::newtype;
    std::vector<std::string> keys;
};
BOOST_DESCRIBE_STRUCT(Keys, (), (keys))
}  // namespace reply

// A record reads from an array too (its fields in order), so the list
// stands first: ["k1","k2"] would otherwise read as an Ok.
struct Reply : std::variant<reply::Keys, reply::Ok, reply::Refused> {
    using variant::variant;
};
struct ReplyRules {
    static constexpr bool untagged = true;
};
ReplyRules codec_rules(const Reply*);

struct Frame {
    std::vector<Reply> replies;
};
BOOST_DESCRIBE_STRUCT(Frame, (), (replies))

using quelt_core::codec::from_json;
using quelt_core::codec::to_json;

TEST(JsonWireForms, RenamedKeysReadWriteAndNameTheirErrors) {
    const auto t = from_json<Trade>(R"({"c":null,"p":1e-8,"s":"BTCUSDT"})");
    ASSERT_TRUE(t) << t.error().to_string();
    EXPECT_EQ(t->symbol, "BTCUSDT");
    EXPECT_EQ(t->price.to_string(), "0.00000001");
    EXPECT_EQ(t->time_ms, 0);
    EXPECT_FALSE(t->client_id);
    EXPECT_EQ(*to_json(*t), R"({"s":"BTCUSDT","p":"0.00000001","T":0,"c":null})");
    // The C++ name is no key once renamed.
    const auto missing = from_json<Trade>(R"({"symbol":"X","p":"1"})");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().to_string(), "missing field `s` at line 1 column 22");
}

TEST(JsonWireForms, DecimalsReadInPlaceKeepTheirTextAndErrors) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {R"({"s":"X","p":"1.50"})", "1.50"},
        {R"({"s":"X","p":1.50})", "1.50"},
        {R"({"s":"X","p":-0})", "0"},
        {R"({"s":"X","p":25E-1})", "2.5"},
        {R"({"s":"X","p":"abc"})", R"(invalid value: string "abc", expected a decimal at line 1 column 18)"},
        {R"({"s":"X","p":1e400})", "invalid value: floating point `inf`, expected a decimal at line 1 column 18"},
        {R"({"s":"X","p":true})", "invalid type: boolean `true`, expected a decimal at line 1 column 17"},
    };
    for (const auto& [text, want] : cases) {
        const auto t = from_json<Trade>(text);
        EXPECT_EQ(t ? t->price.to_string() : t.error().to_string(), want) << text;
    }
}

TEST(JsonWireForms, InternallyTaggedReadsByItsMemberAndWritesItFirst) {
    const auto trade = from_json<Event>(R"({"s":"ETH","e":"trade","p":"2"})");
    ASSERT_TRUE(trade) << trade.error().to_string();
    EXPECT_EQ(std::get<event::trade>(*trade).body.symbol, "ETH");
    const auto ping = from_json<Event>(R"({"e":"ping","E":1})");
    ASSERT_TRUE(ping) << ping.error().to_string();
    EXPECT_TRUE(std::holds_alternative<event::ping>(*ping));
    const auto other = from_json<Event>(R"({"E":1,"e":"MARGIN_CALL"})");
    ASSERT_TRUE(other) << other.error().to_string();
    EXPECT_EQ(std::get<event::Unknown>(*other).kind, "MARGIN_CALL");

    EXPECT_EQ(*to_json(Event{event::ping{}}), R"({"e":"ping"})");
    EXPECT_EQ(*to_json(Event{event::Unknown{"x"}}), R"({"e":"x"})");

    const std::pair<std::string_view, std::string_view> errors[] = {
        {R"({"E":1})", "missing field `e` at line 1 column 1"},
        {R"({"e":5})", "invalid type: integer `5`, expected a string at line 1 column 6"},
        {R"(["trade"])", "invalid type: sequence, expected internally tagged enum StrictEvent at line 1 column 1"},
        {R"({"e":"fill"})", "unknown variant `fill`, expected `trade` or `ping` at line 1 column 11"},
        {R"({"e":"trade","s":"X"})", "missing field `p` at line 1 column 21"},
    };
    for (const auto& [text, want] : errors) {
        const auto e = from_json<StrictEvent>(text);
        ASSERT_FALSE(e) << text;
        EXPECT_EQ(e.error().to_string(), want) << text;
    }
}

TEST(JsonWireForms, UntaggedTakesTheFirstAlternativeThatReads) {
    const auto frame = from_json<Frame>(
        R"({"replies":[{"id":"a","result":{"x": [1, "two"]}},{"code":-1,"msg":"no"},["k1","k2"],{"id":"b"}]})");
    ASSERT_TRUE(frame) << frame.error().to_string();
    ASSERT_EQ(frame->replies.size(), 4u);
    EXPECT_EQ(std::get<reply::Ok>(frame->replies[0]).result->text, R"({"x": [1, "two"]})");
    EXPECT_EQ(std::get<reply::Refused>(frame->replies[1]).msg, "no");
    EXPECT_EQ(std::get<reply::Keys>(frame->replies[2]).keys, (std::vector<std::string>{"k1", "k2"}));
    EXPECT_FALSE(std::get<reply::Ok>(frame->replies[3]).result);
    EXPECT_EQ(*to_json(*frame),
              R"({"replies":[{"id":"a","result":{"x": [1, "two"]}},{"code":-1,"msg":"no"},["k1","k2"],{"id":"b","result":null}]})");

    const auto none = from_json<Frame>(R"({"replies":[{"id":"a"},{"code":"-1"}]})");
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().to_string(),
              "data did not match any variant of untagged enum Reply at line 1 column 36");
    EXPECT_EQ(none.error().message_text(), "data did not match any variant of untagged enum Reply");
}

}  // namespace json_wire_forms_test
