#include "core/exchanges/types/ws/stream_tags.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "core/exchanges/types/ws/stream_span.h"

namespace {

using namespace quelt_core::exchanges::types::ws;

struct MaskCase {
    std::string_view name, key, masked;
};

constexpr MaskCase mask_cases[] = {
    {"eleven_characters", "ABCDEFGHIJK", "ABCD...HIJK"},
    {"long_key", "vmPUZE6mv9SD5VNHk4HlWFsOr6aKE2zvsw0MuIgwCIPy6utIco14y7Ju91duEh8A",
     "vmPU...Eh8A"},
    {"ten_characters_hidden", "ABCDEFGHIJ", "***"},
    {"short_key_hidden", "abc", "***"},
    {"empty_key_hidden", "", "***"},
    // Counted in characters: 11 two-byte letters are masked, 10 are not.
    {"multibyte_eleven", "\u0430\u0431\u0432\u0433\u0434\u0435\u0436\u0437\u0438\u0439\u043a",
     "\u0430\u0431\u0432\u0433...\u0437\u0438\u0439\u043a"},
    {"multibyte_ten", "\u0430\u0431\u0432\u0433\u0434\u0435\u0436\u0437\u0438\u0439", "***"},
};

class MaskApiKey : public ::testing::TestWithParam<MaskCase> {};

TEST_P(MaskApiKey, MatchesTable) {
    const auto& c = GetParam();
    EXPECT_EQ(mask_api_key(c.key), c.masked);
}

INSTANTIATE_TEST_SUITE_P(Ws, MaskApiKey, ::testing::ValuesIn(mask_cases),
                         [](const auto& info) { return std::string(info.param.name); });

struct LabelCase {
    std::string_view name;
    std::optional<StreamProxy> proxy;
    std::string_view label;
};

const LabelCase label_cases[] = {
    {"direct", std::nullopt, "Binance Spot, API: abcd...wxyz"},
    {"through_proxy", StreamProxy{StreamProxyScheme::Socks5, "10.0.0.1:1080"},
     "Binance Spot, API: abcd...wxyz, proxy: 10.0.0.1:1080"},
    {"proxy_url_credentials_cut", StreamProxy{StreamProxyScheme::Http, "http://bob:s3cret@px.example:3128"},
     "Binance Spot, API: abcd...wxyz, proxy: http://px.example:3128"},
};

class AccountStreamLabel : public ::testing::TestWithParam<LabelCase> {};

TEST_P(AccountStreamLabel, MatchesTable) {
    const auto& c = GetParam();
    EXPECT_EQ(account_stream_label("Binance Spot", "abcdefghijklmnopqrstuvwxyz", c.proxy), c.label);
}

INSTANTIATE_TEST_SUITE_P(Ws, AccountStreamLabel, ::testing::ValuesIn(label_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StreamTagBuilders, ProxyTagOnlyWhenAProxyIsInUse) {
    const StreamProxy http{StreamProxyScheme::Http, "127.0.0.1:8080"};
    const StreamProxy socks{StreamProxyScheme::Socks5, "socks5://u:p@127.0.0.1:1080"};

    EXPECT_EQ(stream_tags_symbol("BTCUSDT"), (StreamTags{{"symbol", "BTCUSDT"}}));
    EXPECT_EQ(stream_tags_symbol_proxy("BTCUSDT", std::nullopt), (StreamTags{{"symbol", "BTCUSDT"}}));
    EXPECT_EQ(stream_tags_symbol_proxy("BTCUSDT", http),
              (StreamTags{{"symbol", "BTCUSDT"}, {"proxy", "HTTP 127.0.0.1:8080"}}));
    EXPECT_EQ(stream_tags_proxy(socks), (StreamTags{{"proxy", "SOCKS5 socks5://127.0.0.1:1080"}}));
    EXPECT_TRUE(stream_tags_proxy(std::nullopt).empty());
    EXPECT_EQ(stream_tags_api_key_proxy("abcdefghijklmnop", http),
              (StreamTags{{"api_key", "abcd...mnop"}, {"proxy", "HTTP 127.0.0.1:8080"}}));
    EXPECT_EQ(stream_tags_symbol_interval_proxy("ETHUSDT", "1m", std::nullopt),
              (StreamTags{{"symbol", "ETHUSDT"}, {"interval", "1m"}}));
    EXPECT_EQ(stream_tags_symbol_tf("SBER", "M5"), (StreamTags{{"symbol", "SBER"}, {"tf", "M5"}}));
    EXPECT_EQ(stream_tags_portfolio("D1234"), (StreamTags{{"portfolio", "D1234"}}));
}

TEST(RecordStreamTags, OnlyDeclaredFieldsTakeValuesAndMissingKeysKeepThem) {
    StreamSpan span("Order book", "Binance Spot");
    EXPECT_FALSE(span.field("proxy"));

    record_stream_tags(span, stream_tags_symbol_interval_proxy(
                                 "BTCUSDT", "1m", StreamProxy{StreamProxyScheme::Http, "h:1"}));
    EXPECT_EQ(span.field("symbol"), "BTCUSDT");
    EXPECT_EQ(span.field("proxy"), "HTTP h:1");
    EXPECT_FALSE(span.field("interval"));

    record_stream_tags(span, stream_tags_symbol("ETHUSDT"));
    EXPECT_EQ(span.field("symbol"), "ETHUSDT");
    EXPECT_EQ(span.field("proxy"), "HTTP h:1");
    EXPECT_EQ(span.field("stream_type"), "Order book");
    EXPECT_EQ(span.field("exchange"), "Binance Spot");
}

}  // namespace
