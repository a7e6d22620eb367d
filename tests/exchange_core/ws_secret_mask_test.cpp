#include "exchange_core/secret_mask.h"

#include <gtest/gtest.h>

namespace {

struct MaskCase {
    std::string_view name, input, masked;
};

constexpr MaskCase mask_cases[] = {
    {"json_api_key", R"({"apiKey":"abc","symbol":"BTCUSDT"})", R"({"apiKey":"***","symbol":"BTCUSDT"})"},
    {"short_key_too", R"({"key":"k"})", R"({"key":"***"})"},
    {"spaces_around_colon", R"({"signature" : "f00d"})", R"({"signature" : "***"})"},
    {"escaped_quote_in_value", R"({"secret":"a\"b","x":1})", R"({"secret":"***","x":1})"},
    {"case_insensitive_name", R"({"ListenKey":"lk","Passphrase":"pp"})", R"({"ListenKey":"***","Passphrase":"***"})"},
    {"nested", R"({"params":{"api_key":"x","timestamp":1}})", R"({"params":{"api_key":"***","timestamp":1}})"},
    {"value_named_like_key_kept", R"({"field":"apiKey"})", R"({"field":"apiKey"})"},
    {"query_parameters", "symbol=BTC&signature=abcdef&apiKey=zz", "symbol=BTC&signature=***&apiKey=***"},
    {"url_query", "/ws?listenKey=abc&x=1", "/ws?listenKey=***&x=1"},
    {"monkey_is_not_key", "monkey=1&key=2", "monkey=1&key=***"},
    {"unterminated_string_kept", R"({"apiKey":"abc)", R"({"apiKey":"***")"},
    {"plain_text_untouched", "pong", "pong"},
};

class MaskSecrets : public ::testing::TestWithParam<MaskCase> {};

TEST_P(MaskSecrets, MatchesTable) {
    EXPECT_EQ(exchange_core::mask_secrets(GetParam().input), GetParam().masked);
}

INSTANTIATE_TEST_SUITE_P(Ws, MaskSecrets, ::testing::ValuesIn(mask_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
