// tests/telemetry/scrub_test.cpp
#include "telemetry/scrub.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

const std::string ellipsis = "\xE2\x80\xA6";
const std::string euro = "\xE2\x82\xAC";  // three bytes
const std::string e_acute = "\xC3\xA9";   // two bytes

struct CutCase {
    std::string_view name;
    std::string input;
    std::size_t max;
    std::string expected;
};

std::vector<CutCase> cut_cases() {
    const std::string limit_a(4000, 'a');
    return {
        {"exactly_the_limit_stays", limit_a, 4000, limit_a},
        {"one_byte_over_is_cut", limit_a + "b", 4000, limit_a + ellipsis},
        {"two_byte_char_ending_at_the_limit_stays", std::string(3998, 'a') + e_acute, 4000,
         std::string(3998, 'a') + e_acute},
        {"straddling_char_falls_behind_the_cut", std::string(3999, 'a') + euro, 4000,
         std::string(3999, 'a') + ellipsis},
        {"straddling_char_one_byte_in", std::string(3998, 'a') + euro + "z", 4000,
         std::string(3998, 'a') + ellipsis},
        {"char_ending_exactly_at_cut_kept", "ab" + euro + "cd", 5, "ab" + euro + ellipsis},
        {"empty_stays", "", 0, ""},
    };
}

class CutToBytes : public ::testing::TestWithParam<CutCase> {};

TEST_P(CutToBytes, CutsOnCharacterBoundary) {
    const auto& c = GetParam();
    const auto got = telemetry::cut_to_bytes(c.input, c.max);
    EXPECT_EQ(got, c.expected);
    EXPECT_LE(got.size(), c.max + 3);
}

INSTANTIATE_TEST_SUITE_P(Telemetry, CutToBytes, ::testing::ValuesIn(cut_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

struct RedactCase {
    std::string_view name;
    std::string input;
    std::string expected;
};

std::vector<RedactCase> redact_cases() {
    const std::string mixed32 = "abcdefghij0123456789ABCDEFGHIJ01";
    return {
        {"user_and_password", "GET https://user:pa55@api.example.com/v1?x=1 failed",
         "GET https://***@api.example.com/v1?x=1 failed"},
        {"last_at_of_authority_counts", "socks5://a@b:c@proxy:1080", "socks5://***@proxy:1080"},
        {"no_at_sign_unchanged", "https://api.example.com:443/path", "https://api.example.com:443/path"},
        {"at_after_path_slash_is_not_user_info", "https://host.example/users/me@mail",
         "https://host.example/users/me@mail"},
        {"authority_ends_at_quote", "url='http://u:p@h' and 'x@y'", "url='http://***@h' and 'x@y'"},
        {"every_url_of_the_text", "from http://u@h1 to wss://v:w@h2/ws", "from http://***@h1 to wss://***@h2/ws"},
        {"scheme_at_the_end", "ends with http://", "ends with http://"},
        {"token_of_32_mixed", "key " + mixed32 + " end", "key *** end"},
        {"token_of_31_mixed_stays", "key " + mixed32.substr(0, 31), "key " + mixed32.substr(0, 31)},
        {"token_of_40_letters_stays", std::string(40, 'q'), std::string(40, 'q')},
        {"token_of_40_digits_stays", std::string(40, '7'), std::string(40, '7')},
        {"token_chars_include_plus_slash_minus_underscore", "sig=" + std::string(20, 'a') + "+/-_" + "12345678!",
         "sig=***!"},
        {"multibyte_neighbours_kept", e_acute + mixed32 + euro, e_acute + "***" + euro},
        {"password_with_hash_and_slash", "socks5://alice:p#ss/w0rd@10.0.0.1:1080 refused",
         "socks5://***@10.0.0.1:1080 refused"},
        {"password_with_question_mark", "http://bob:s3cr?t@proxy:8080", "http://***@proxy:8080"},
        {"user_only_before_a_path_at", "https://u@h/users/me@mail", "https://***@h/users/me@mail"},
        {"at_after_blank_is_not_user_info", "http://h/x a:b@c", "http://h/x a:b@c"},
        {"password_that_is_also_a_token", "wss://k:" + mixed32 + "@h/x", "wss://***@h/x"},
    };
}

class RedactUrlCredentials : public ::testing::TestWithParam<RedactCase> {};

TEST_P(RedactUrlCredentials, MatchesTable) {
    const auto& c = GetParam();
    EXPECT_EQ(telemetry::redact_url_credentials(c.input), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Telemetry, RedactUrlCredentials, ::testing::ValuesIn(redact_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ScrubSensitiveFields, SecretNamesMaskedOthersRedactedAndCut) {
    const std::string long_value(2500, 'v');
    const std::map<std::string, std::string> fields = {
        {"apiKey", "k1"},
        {"Authorization", "Bearer t"},
        {"session_id", "s"},
        {"x-signature", "deadbeef"},
        {"monkey", "banana"},
        {"signal", "buy"},
        {"symbol", "BTCUSDT"},
        {"url", "https://me:pw@host/x"},
        {"body", long_value},
    };
    const std::map<std::string, std::string> expected = {
        {"apiKey", "***"},
        {"Authorization", "***"},
        {"session_id", "***"},
        {"x-signature", "***"},
        {"monkey", "***"},
        {"signal", "***"},
        {"symbol", "BTCUSDT"},
        {"url", "https://***@host/x"},
        {"body", std::string(2000, 'v') + ellipsis},
    };
    EXPECT_EQ(telemetry::scrub_sensitive_fields(fields), expected);
}

TEST(ScrubSensitiveFields, EveryWordMatchesCaseInsensitively) {
    for (const auto word : telemetry::sensitive_words) {
        std::string upper(word);
        for (auto& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        EXPECT_TRUE(telemetry::is_sensitive_field_name("x_" + upper + "_y")) << word;
    }
    EXPECT_FALSE(telemetry::is_sensitive_field_name("symbol"));
    EXPECT_FALSE(telemetry::is_sensitive_field_name("price"));
}

}  // namespace
