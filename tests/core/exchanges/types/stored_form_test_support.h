// tests/core/exchanges/types/stored_form_test_support.h
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/codec/error.h"
#include "core/codec/msgpack.h"
#include "core/codec/ron.h"
#include "core/codec/yaml.h"
#include "support/hex.h"

namespace stored_form_test {

namespace codec = quelt_core::codec;
using K = codec::DecodeError::Kind;
using E = codec::Encoding;
using quelt_test::from_hex;
using quelt_test::to_hex;

template <class T>
codec::DecodeResult<T> decode(E encoding, std::string_view input) {
    switch (encoding) {
        case E::yaml: return codec::from_yaml<T>(input);
        case E::ron: return codec::from_ron<T>(input);
        case E::msgpack: return codec::from_msgpack<T>(from_hex(input));
        case E::json: break;
    }
    return std::unexpected(codec::DecodeError::custom("no encoding"));
}

// One stored text (MessagePack as hex) and what reading it gives: the value,
// or the error's kind and its telling detail — the key for a missing,
// duplicate or unknown name, the expectation for a wrong type, value or
// length, the length for a length mismatch.
template <class T>
struct ReadCase {
    std::string_view name;
    E encoding;
    std::string_view input;
    std::optional<T> value;
    K kind = K::custom;
    std::string_view detail = "";
    std::size_t length = 0;
    std::vector<std::string> alternatives = {};
};

template <class T>
void expect_read(const ReadCase<T>& c) {
    const auto r = decode<T>(c.encoding, c.input);
    if (c.value) {
        ASSERT_TRUE(r.has_value()) << r.error().to_string();
        EXPECT_EQ(*r, *c.value);
        return;
    }
    ASSERT_FALSE(r.has_value()) << "read although it should fail";
    const auto& error = r.error();
    ASSERT_EQ(error.kind, c.kind) << error.to_string();
    switch (c.kind) {
        case K::missing_field:
        case K::duplicate_field: EXPECT_EQ(error.key, c.detail) << error.to_string(); break;
        case K::unknown_variant:
            EXPECT_EQ(error.key, c.detail) << error.to_string();
            if (!c.alternatives.empty()) {
                EXPECT_EQ(error.alternatives, c.alternatives);
            }
            break;
        case K::invalid_length:
            EXPECT_EQ(error.length, c.length) << error.to_string();
            EXPECT_EQ(error.expected, c.detail) << error.to_string();
            break;
        case K::length_mismatch: EXPECT_EQ(error.length, c.length) << error.to_string(); break;
        case K::invalid_type:
        case K::invalid_value: EXPECT_EQ(error.expected, c.detail) << error.to_string(); break;
        default: EXPECT_NE(error.to_string().find(c.detail), std::string::npos) << error.to_string(); break;
    }
}

template <class T>
std::string msgpack_hex(const T& value, codec::MsgpackRecordForm form = codec::MsgpackRecordForm::map) {
    const auto bytes = codec::to_msgpack(value, {.record_form = form});
    if (!bytes) return "error: " + bytes.error().to_string();
    return to_hex(*bytes);
}

}  // namespace stored_form_test
