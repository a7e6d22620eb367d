#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "exchange_core/http_body_preview.h"
#include "exchange_core/http_client_error.h"

namespace {

using exchange_core::format_http_body_preview;
using exchange_core::HttpClientError;
using exchange_core::HttpTransportError;

struct PreviewCase {
    std::string name;
    std::string body;
    std::string preview;
};

std::vector<PreviewCase> preview_cases() {
    return {
        {"venue_error_object", R"({"code":-1121,"msg":"Invalid symbol."})",
         "{\n  \"code\": -1121,\n  \"msg\": \"Invalid symbol.\"\n}"},
        {"nested_and_empty_containers", R"({"a":[1,{"b":null}],"c":{},"d":[],"e":true})",
         "{\n  \"a\": [\n    1,\n    {\n      \"b\": null\n    }\n  ],\n  \"c\": {},\n  \"d\": [],\n  \"e\": true\n}"},
        {"numbers_keep_their_digits", "[1.50,1e-8,-0]", "[\n  1.50,\n  1e-8,\n  -0\n]"},
        {"escapes_written_again", "{\"t\":\"a\\\"b\\n\"}", "{\n  \"t\": \"a\\\"b\\n\"\n}"},
        {"blank_after_document", "{\"ok\":1} \t\r\n", "{\n  \"ok\": 1\n}"},
        {"scalar_document", "42", "42"},
        {"plain_text", "Bad Gateway", "Bad Gateway"},
        {"empty", "", ""},
        {"two_documents_are_text", "{} {}", "{} {}"},
        {"plain_at_limit", std::string(1000, 'x'), std::string(1000, 'x')},
        {"plain_over_limit", std::string(1001, 'x'), std::string(1000, 'x') + "... (1001 bytes total)"},
        // "é" takes bytes 999 and 1000: the cut moves before it.
        {"cut_before_split_character", std::string(999, 'a') + "\xC3\xA9" + std::string(100, 'b'),
         std::string(999, 'a') + "... (1101 bytes total)"},
        {"invalid_utf8_replaced", "ab\xFF", "ab\xEF\xBF\xBD"},
    };
}

class HttpBodyPreview : public ::testing::TestWithParam<PreviewCase> {};

TEST_P(HttpBodyPreview, MatchesTable) {
    EXPECT_EQ(format_http_body_preview(GetParam().body), GetParam().preview);
}

INSTANTIATE_TEST_SUITE_P(Bodies, HttpBodyPreview, ::testing::ValuesIn(preview_cases()),
                         [](const auto& info) { return info.param.name; });

TEST(HttpBodyPreviewLarge, JsonIsNeverCut) {
    std::string body = "[";
    for (int i = 0; i < 500; ++i) body += (i ? ",\"" : "\"") + std::string(8, 'v') + "\"";
    body += "]";
    ASSERT_GT(body.size(), 5000u);
    const std::string preview = format_http_body_preview(body);
    EXPECT_EQ(preview.find("bytes total"), std::string::npos);
    EXPECT_TRUE(preview.starts_with("[\n  \"vvvvvvvv\",\n")) << preview.substr(0, 40);
    EXPECT_TRUE(preview.ends_with("\"vvvvvvvv\"\n]"));
}

struct ErrorTextCase {
    std::string name;
    HttpClientError error;
    std::string display;
    std::string debug;
};

std::vector<ErrorTextCase> error_text_cases() {
    using K = HttpTransportError::Kind;
    return {
        {"http_error_with_reason", {HttpClientError::HttpError{500, ""}},
         "HTTP 500 Internal Server Error error. Response: ", "HttpError { status: 500, body: \"\" }"},
        {"http_error_not_found", {HttpClientError::HttpError{404, "no\"such"}},
         "HTTP 404 Not Found error. Response: no\"such", "HttpError { status: 404, body: \"no\\\"such\" }"},
        {"http_error_without_reason", {HttpClientError::HttpError{799, "x"}}, "HTTP 799 error. Response: x",
         "HttpError { status: 799, body: \"x\" }"},
        {"parse_error_shows_response_only",
         {HttpClientError::ParseError{"expected value at line 1 column 1", "oops"}},
         "Failed to parse JSON response. Response: oops",
         "ParseError { error: \"expected value at line 1 column 1\", response: \"oops\" }"},
        {"transport_timeout",
         {HttpClientError::Transport{{K::Timeout, "https://h/api", "no complete answer within 30000 ms"}}},
         "HTTP request failed: operation timed out (https://h/api): no complete answer within 30000 ms",
         "Transport(HttpTransportError { kind: Timeout, url: \"https://h/api\", message: \"no complete answer "
         "within 30000 ms\" })"},
        {"transport_builder_without_url", {HttpClientError::Transport{{K::Builder, "", "invalid URL"}}},
         "HTTP request failed: builder error: invalid URL",
         "Transport(HttpTransportError { kind: Builder, url: \"\", message: \"invalid URL\" })"},
    };
}

class HttpClientErrorText : public ::testing::TestWithParam<ErrorTextCase> {};

TEST_P(HttpClientErrorText, DisplayAndDebug) {
    const auto& c = GetParam();
    EXPECT_EQ(c.error.to_string(), c.display);
    EXPECT_EQ(exchange_core::fmt_debug_http_client_error(c.error), c.debug);
}

INSTANTIATE_TEST_SUITE_P(Variants, HttpClientErrorText, ::testing::ValuesIn(error_text_cases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
