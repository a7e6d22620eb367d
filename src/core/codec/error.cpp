// src/core/codec/error.cpp
#include "core/codec/error.h"

#include <fmt/format.h>

#include "core/codec/ron_printer.h"

namespace quelt_core::codec {

namespace {

std::string backquoted(std::string_view s) {
    return fmt::format("`{}`", s);
}

// "`a`", "`a` or `b`", "one of `a`, `b`, `c`"
std::string alternatives_text(const std::vector<std::string>& names) {
    if (names.size() == 1) return backquoted(names[0]);
    if (names.size() == 2) return fmt::format("`{}` or `{}`", names[0], names[1]);
    std::string out = "one of ";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i) out += ", ";
        out += backquoted(names[i]);
    }
    return out;
}

// "expected `a` instead", "expected either `a` or `b` instead",
// "expected one of `a`, `b`, or `c` instead"
std::string ron_alternatives_text(const std::vector<std::string>& names) {
    if (names.size() == 1) return fmt::format("expected `{}` instead", names[0]);
    if (names.size() == 2) return fmt::format("expected either `{}` or `{}` instead", names[0], names[1]);
    std::string out = "expected one of ";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i + 1 == names.size())
            out += ", or ";
        else if (i)
            out += ", ";
        out += backquoted(names[i]);
    }
    out += " instead";
    return out;
}

// "1 element", "N elements"
std::string element_count(std::size_t n) {
    return n == 1 ? std::string("1 element") : fmt::format("{} elements", n);
}

std::string ron_count(std::size_t n) {
    if (n == 0) return "zero elements";
    if (n == 1) return "one element";
    return fmt::format("{} elements", n);
}

std::string_view encoding_name(Encoding e) {
    switch (e) {
        case Encoding::yaml: return "yaml";
        case Encoding::ron: return "ron";
        case Encoding::msgpack: return "msgpack";
        case Encoding::json: return "json";
    }
    return "?";
}

std::string_view kind_name(DecodeError::Kind k) {
    using K = DecodeError::Kind;
    switch (k) {
        case K::missing_field: return "MissingField";
        case K::duplicate_field: return "DuplicateField";
        case K::invalid_length: return "InvalidLength";
        case K::unknown_variant: return "UnknownVariant";
        case K::invalid_value: return "InvalidValue";
        case K::invalid_type: return "InvalidType";
        case K::length_mismatch: return "LengthMismatch";
        case K::type_mismatch: return "TypeMismatch";
        case K::depth: return "DepthLimitExceeded";
        case K::syntax: return "Syntax";
        case K::custom: return "Custom";
    }
    return "?";
}

std::string common_text(const DecodeError& e) {
    using K = DecodeError::Kind;
    switch (e.kind) {
        case K::missing_field: return fmt::format("missing field `{}`", e.key);
        case K::duplicate_field: return fmt::format("duplicate field `{}`", e.key);
        case K::invalid_length: return fmt::format("invalid length {}, expected {}", e.length, e.expected);
        case K::unknown_variant:
            if (e.alternatives.empty()) return fmt::format("unknown variant `{}`, there are no variants", e.key);
            return fmt::format("unknown variant `{}`, expected {}", e.key, alternatives_text(e.alternatives));
        case K::invalid_value: return fmt::format("invalid value: {}, expected {}", e.found.to_string(), e.expected);
        case K::invalid_type: return fmt::format("invalid type: {}, expected {}", e.found.to_string(), e.expected);
        case K::length_mismatch: return fmt::format("array had incorrect length, expected {}", e.length);
        case K::type_mismatch: return "wrong msgpack marker " + e.message;
        case K::depth:
            return e.encoding == Encoding::msgpack ? "depth limit exceeded" : "recursion limit exceeded";
        case K::syntax:
        case K::custom: return e.message;
    }
    return e.message;
}

std::string ron_text(const DecodeError& e) {
    using K = DecodeError::Kind;
    switch (e.kind) {
        case K::missing_field:
            return fmt::format("Unexpected missing field named `{}` in `{}`", e.key, e.type_name);
        case K::duplicate_field:
            return fmt::format("Unexpected duplicate field named `{}` in `{}`", e.key, e.type_name);
        case K::invalid_length: return fmt::format("Expected {} but found {} instead", e.expected, ron_count(e.length));
        case K::unknown_variant:
            if (e.alternatives.empty())
                return fmt::format("Unexpected variant named `{}` in enum `{}`, there are no variants", e.key,
                                   e.type_name);
            return fmt::format("Unexpected variant named `{}` in enum `{}`, {}", e.key, e.type_name,
                               ron_alternatives_text(e.alternatives));
        case K::invalid_value:
        case K::invalid_type: return fmt::format("Expected {} but found {} instead", e.expected, e.found.ron_text());
        case K::length_mismatch: return fmt::format("array had incorrect length, expected {}", e.length);
        case K::type_mismatch: return "wrong msgpack marker " + e.message;
        case K::depth: return "Exceeded recursion limit";
        case K::syntax:
        case K::custom: return e.message;
    }
    return e.message;
}

}  // namespace

std::string Found::to_string() const {
    switch (kind) {
        case Kind::boolean: return fmt::format("boolean `{}`", boolean_value);
        case Kind::unsigned_integer: return fmt::format("integer `{}`", unsigned_value);
        case Kind::signed_integer: return fmt::format("integer `{}`", signed_value);
        case Kind::floating: return fmt::format("floating point `{}`", ron_float_text(floating_value));
        case Kind::string: return fmt::format("string {}", ron_quote(text));
        case Kind::bytes: return "byte array";
        case Kind::unit: return "unit value";
        case Kind::option: return "Option value";
        case Kind::sequence: return "sequence";
        case Kind::map: return "map";
        case Kind::enumeration: return "enum";
        case Kind::unit_variant: return "unit variant";
        case Kind::newtype_variant: return "newtype variant";
        case Kind::tuple_variant: return "tuple variant";
        case Kind::struct_variant: return "struct variant";
        case Kind::other: return text;
    }
    return text;
}

std::string Found::ron_text() const {
    switch (kind) {
        case Kind::boolean: return fmt::format("the boolean `{}`", boolean_value);
        case Kind::unsigned_integer: return fmt::format("the unsigned integer `{}`", unsigned_value);
        case Kind::signed_integer: return fmt::format("the signed integer `{}`", signed_value);
        case Kind::floating: return fmt::format("the floating point number `{}`", ron_float_text(floating_value));
        case Kind::string: return fmt::format("the string {}", ron_quote(text));
        case Kind::bytes: return "the bytes";
        case Kind::unit: return "a unit value";
        case Kind::option: return "an optional value";
        case Kind::sequence: return "a sequence";
        case Kind::map: return "a map";
        case Kind::enumeration: return "an enum";
        case Kind::unit_variant: return "a unit variant";
        case Kind::newtype_variant: return "a newtype variant";
        case Kind::tuple_variant: return "a tuple variant";
        case Kind::struct_variant: return "a struct variant";
        case Kind::other: return text;
    }
    return text;
}

namespace expect {
std::string record(std::string_view type) { return fmt::format("struct {}", type); }
std::string record_elements(std::string_view type, std::size_t fields) {
    return fmt::format("struct {} with {}", type, element_count(fields));
}
std::string enumeration(std::string_view type) { return fmt::format("enum {}", type); }
std::string tuple(std::size_t n) { return fmt::format("a tuple of size {}", n); }
std::string struct_variant_elements(std::string_view type, std::string_view variant, std::size_t fields) {
    return fmt::format("struct variant {}::{} with {}", type, variant, element_count(fields));
}
std::string tuple_variant_elements(std::string_view type, std::string_view variant, std::size_t n) {
    return fmt::format("tuple variant {}::{} with {}", type, variant, element_count(n));
}
std::string sequence_of(std::size_t n) {
    return fmt::format("sequence of {}", element_count(n));
}
std::string variant_index(std::size_t count) { return fmt::format("variant index 0 <= i < {}", count); }
}  // namespace expect

DecodeError DecodeError::missing_field(std::string_view key, std::string_view type_name) {
    return {.kind = Kind::missing_field, .key = std::string(key), .type_name = std::string(type_name)};
}

DecodeError DecodeError::duplicate_field(std::string_view key, std::string_view type_name) {
    return {.kind = Kind::duplicate_field, .key = std::string(key), .type_name = std::string(type_name)};
}

DecodeError DecodeError::invalid_length(std::size_t length, std::string_view expected) {
    return {.kind = Kind::invalid_length, .expected = std::string(expected), .length = length};
}

DecodeError DecodeError::unknown_variant(std::string_view name, std::string_view type_name,
                                         std::vector<std::string> alternatives) {
    return {.kind = Kind::unknown_variant,
            .key = std::string(name),
            .type_name = std::string(type_name),
            .alternatives = std::move(alternatives)};
}

DecodeError DecodeError::invalid_value(Found found, std::string_view expected) {
    return {.kind = Kind::invalid_value, .expected = std::string(expected), .found = std::move(found)};
}

DecodeError DecodeError::invalid_type(Found found, std::string_view expected) {
    return {.kind = Kind::invalid_type, .expected = std::string(expected), .found = std::move(found)};
}

DecodeError DecodeError::length_mismatch(std::size_t length) {
    return {.kind = Kind::length_mismatch, .length = length};
}

DecodeError DecodeError::type_mismatch(std::string marker) {
    return {.kind = Kind::type_mismatch, .message = std::move(marker)};
}

DecodeError DecodeError::depth_exceeded() { return {.kind = Kind::depth}; }

DecodeError DecodeError::syntax(std::string message) { return {.kind = Kind::syntax, .message = std::move(message)}; }

DecodeError DecodeError::custom(std::string message) { return {.kind = Kind::custom, .message = std::move(message)}; }

std::string DecodeError::message_text() const {
    return encoding == Encoding::ron ? ron_text(*this) : common_text(*this);
}

std::string DecodeError::to_string() const {
    auto text = message_text();
    if (!position) return text;
    if (encoding == Encoding::ron) return fmt::format("{}:{}: {}", position->line, position->column, text);
    return fmt::format("{} at line {} column {}", text, position->line, position->column);
}

std::string DecodeError::debug_string() const {
    std::string out = fmt::format("DecodeError {{ kind: {}, encoding: {}, message: {}", kind_name(kind),
                                  encoding_name(encoding), ron_quote(message_text()));
    if (position) out += fmt::format(", line: {}, column: {}", position->line, position->column);
    out += " }";
    return out;
}

std::string EncodeError::debug_string() const {
    return fmt::format("EncodeError {{ message: {} }}", ron_quote(message));
}

}  // namespace quelt_core::codec
