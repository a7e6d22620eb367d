// tests/core/codec/omitted_field_test.cpp
// A record that leaves absent optional fields out must read back as written
// in every encoding. The keyed forms drop the key; the positional MessagePack
// form has no key to drop, so a left-out value would shift the later ones
// into the wrong fields (silently, where neighbours share a type).
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/describe/class.hpp>

#include "core/codec/json_reader.h"
#include "core/codec/json_writer.h"
#include "core/codec/msgpack.h"
#include "core/codec/ron.h"
#include "core/codec/yaml.h"

namespace quelt_test::omitted {

// Two neighbouring optional texts, then an integer: leaving out `pub_key`
// would read `note` as the key; leaving out `note` would meet the integer.
struct Login {
    std::string id;
    std::optional<std::string> pub_key;
    std::optional<std::string> note;
    std::optional<std::int32_t> level;
    bool operator==(const Login&) const = default;
};
BOOST_DESCRIBE_STRUCT(Login, (), (id, pub_key, note, level))
struct LoginRules {
    static constexpr bool omit_absent = true;
};
LoginRules codec_rules(const Login*);

}  // namespace quelt_test::omitted

namespace {

using quelt_test::omitted::Login;
namespace codec = quelt_core::codec;

template <class Bytes>
std::string as_text(const Bytes& b) {
    return std::string(b.begin(), b.end());
}

struct Form {
    std::string_view name;
    // The encoded record, or "" when the writer failed.
    std::string (*write)(const Login&);
    codec::DecodeResult<Login> (*read)(std::string_view);
};

const Form forms[] = {
    {"msgpack_map",
     [](const Login& v) {
         auto b = codec::to_msgpack(v, {.record_form = codec::MsgpackRecordForm::map});
         return b ? as_text(*b) : std::string();
     },
     [](std::string_view s) { return codec::from_msgpack<Login>(s); }},
    {"msgpack_array",
     [](const Login& v) {
         auto b = codec::to_msgpack(v, {.record_form = codec::MsgpackRecordForm::array});
         return b ? as_text(*b) : std::string();
     },
     [](std::string_view s) { return codec::from_msgpack<Login>(s); }},
    {"json", [](const Login& v) { return codec::to_json(v).value_or(""); },
     [](std::string_view s) { return codec::from_json<Login>(s); }},
    {"yaml", [](const Login& v) { return codec::to_yaml(v).value_or(""); },
     [](std::string_view s) { return codec::from_yaml<Login>(s); }},
    {"ron_pretty", [](const Login& v) { return codec::to_ron_pretty(v).value_or(""); },
     [](std::string_view s) { return codec::from_ron<Login>(s); }},
    {"ron_compact", [](const Login& v) { return codec::to_ron_compact(v).value_or(""); },
     [](std::string_view s) { return codec::from_ron<Login>(s); }},
};

const Login values[] = {
    {"a", std::nullopt, "n", 3},          // a text would shift onto a text
    {"a", "k", std::nullopt, 3},          // an integer would shift onto a text
    {"a", std::nullopt, std::nullopt, 7},
    {"a", "k", "n", std::nullopt},
    {"a", std::nullopt, std::nullopt, std::nullopt},
    {"a", "k", "n", 1},
};

TEST(OmittedField, EveryFormReadsBackWhatItWrote) {
    for (const auto& form : forms) {
        for (const auto& value : values) {
            SCOPED_TRACE(::testing::Message() << form.name << " pub_key=" << value.pub_key.value_or("-")
                                              << " note=" << value.note.value_or("-")
                                              << " level=" << (value.level ? std::to_string(*value.level) : "-"));
            const auto written = form.write(value);
            ASSERT_FALSE(written.empty());
            const auto back = form.read(written);
            ASSERT_TRUE(back.has_value()) << back.error().to_string();
            EXPECT_EQ(*back, value);
        }
    }
}

// The positional form keeps a place for every field; the keyed form still
// leaves the absent ones out.
TEST(OmittedField, PositionalFormWritesNilForAnAbsentField) {
    const Login value{"a", std::nullopt, "n", std::nullopt};
    const auto array = codec::to_msgpack(value, {.record_form = codec::MsgpackRecordForm::array});
    ASSERT_TRUE(array.has_value());
    EXPECT_EQ(*array, (std::vector<std::uint8_t>{0x94, 0xA1, 'a', 0xC0, 0xA1, 'n', 0xC0}));
    const auto map = codec::to_msgpack(value, {.record_form = codec::MsgpackRecordForm::map});
    ASSERT_TRUE(map.has_value());
    EXPECT_EQ(map->front(), 0x82);
}

}  // namespace
