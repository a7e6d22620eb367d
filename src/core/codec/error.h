// src/core/codec/error.h
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quelt_core::codec {

// The encodings that share the record framework. A reader error renders its
// text in the wording of the encoding that produced it, so the same failure
// reads the way each file format's users know it.
enum class Encoding { yaml, ron, msgpack, json };

// What a reader found where it expected something else. One description
// serves every encoding so that "invalid type: <found>, expected <...>"
// reads the same in YAML, MessagePack and JSON; RON words it its own way
// (`ron_text`).
struct Found {
    enum class Kind {
        boolean,
        unsigned_integer,
        signed_integer,
        floating,
        string,
        bytes,
        unit,
        option,
        sequence,
        map,
        enumeration,
        unit_variant,
        newtype_variant,
        tuple_variant,
        struct_variant,
        other,
    };

    Kind kind = Kind::other;
    bool boolean_value = false;
    std::uint64_t unsigned_value = 0;
    std::int64_t signed_value = 0;
    double floating_value = 0;
    std::string text;  // the string found, or the description of `other`

    static Found boolean(bool v) {
        Found f = of(Kind::boolean);
        f.boolean_value = v;
        return f;
    }
    static Found unsigned_integer(std::uint64_t v) {
        Found f = of(Kind::unsigned_integer);
        f.unsigned_value = v;
        return f;
    }
    static Found signed_integer(std::int64_t v) {
        Found f = of(Kind::signed_integer);
        f.signed_value = v;
        return f;
    }
    static Found floating(double v) {
        Found f = of(Kind::floating);
        f.floating_value = v;
        return f;
    }
    static Found string(std::string v) {
        Found f = of(Kind::string);
        f.text = std::move(v);
        return f;
    }
    static Found other(std::string description) {
        Found f = of(Kind::other);
        f.text = std::move(description);
        return f;
    }
    static Found of(Kind k) {
        Found f;
        f.kind = k;
        return f;
    }

    // "boolean `true`", "integer `5`", "floating point `1.5`",
    // "string \"abc\"", "byte array", "unit value", "Option value",
    // "sequence", "map", "enum", "unit variant", "newtype variant", ...
    std::string to_string() const;
    // RON's wording of the same: "the string \"abc\"", "a sequence", ...
    std::string ron_text() const;
};

// Line and column of a fault, both counted from 1.
struct Position {
    std::size_t line = 0;
    std::size_t column = 0;
};

// Expectation texts shared by the generic reader and the encodings' readers.
namespace expect {
inline constexpr std::string_view boolean = "a boolean";
inline constexpr std::string_view string = "a string";
inline constexpr std::string_view bytes = "byte array";
inline constexpr std::string_view sequence = "a sequence";
inline constexpr std::string_view map = "a map";
inline constexpr std::string_view option = "option";
inline constexpr std::string_view decimal = "a decimal";
inline constexpr std::string_view field_identifier = "field identifier";
inline constexpr std::string_view variant_identifier = "variant identifier";
inline constexpr std::string_view unit_variant = "unit variant";
inline constexpr std::string_view newtype_variant = "newtype variant";
inline constexpr std::string_view tuple_variant = "tuple variant";
inline constexpr std::string_view struct_variant = "struct variant";
inline constexpr std::string_view f32 = "f32";
inline constexpr std::string_view f64 = "f64";
std::string record(std::string_view type);                                // "struct T"
std::string record_elements(std::string_view type, std::size_t fields);   // "struct T with N element(s)"
std::string enumeration(std::string_view type);                           // "enum T"
std::string tuple(std::size_t n);                                         // "a tuple of size N"
// "struct variant T::V with N element(s)"
std::string struct_variant_elements(std::string_view type, std::string_view variant, std::size_t fields);
std::string tuple_variant_elements(std::string_view type, std::string_view variant,
                                   std::size_t n);                        // "tuple variant T::V with N element(s)"
std::string sequence_of(std::size_t n);                                   // "sequence of N element(s)"
std::string variant_index(std::size_t count);                             // "variant index 0 <= i < N"
}  // namespace expect

// One failure of a reader. Readers fill the kind and its placeholders; the
// encoding and position are stamped by the reader that raised it
// (`Reader::locate`). The error travels unchanged to whoever reads the
// whole file: codecs neither log nor repair.
struct DecodeError {
    enum class Kind {
        missing_field,     // key, type_name
        duplicate_field,   // key, type_name
        invalid_length,    // length, expected
        unknown_variant,   // key (the name found), type_name, alternatives
        invalid_value,     // found, expected
        invalid_type,      // found, expected
        length_mismatch,   // length
        type_mismatch,     // message: the MessagePack marker found, by name
        depth,             // -
        syntax,            // message: malformed input
        custom,            // message: anything a record's own reader reports
    };

    Kind kind = Kind::custom;
    Encoding encoding = Encoding::msgpack;
    std::string key;
    std::string type_name;
    std::vector<std::string> alternatives;
    std::string expected;
    Found found;
    std::size_t length = 0;
    std::string message;
    std::optional<Position> position;

    static DecodeError missing_field(std::string_view key, std::string_view type_name);
    static DecodeError duplicate_field(std::string_view key, std::string_view type_name);
    static DecodeError invalid_length(std::size_t length, std::string_view expected);
    static DecodeError unknown_variant(std::string_view name, std::string_view type_name,
                                       std::vector<std::string> alternatives);
    static DecodeError invalid_value(Found found, std::string_view expected);
    static DecodeError invalid_type(Found found, std::string_view expected);
    static DecodeError length_mismatch(std::size_t length);
    // A MessagePack marker that cannot stand where it stands, such as
    // anything but nil as the content of a unit variant.
    static DecodeError type_mismatch(std::string marker);
    static DecodeError depth_exceeded();
    static DecodeError syntax(std::string message);
    static DecodeError custom(std::string message);

    // The encoding's wording, with the position where the encoding shows
    // one: YAML and JSON append " at line L column C", RON prefixes "L:C: ".
    std::string to_string() const;
    // The wording without any position.
    std::string message_text() const;
    std::string debug_string() const;
};

template <class T>
using DecodeResult = std::expected<T, DecodeError>;

// A writer fails only when its encoder does (a length beyond what the
// format can hold, a form the encoding cannot express).
struct EncodeError {
    std::string message;
    std::string to_string() const { return message; }
    std::string debug_string() const;
};

template <class T>
using EncodeResult = std::expected<T, EncodeError>;

}  // namespace quelt_core::codec
