#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quelt_core::codec {

// RON nests at most this many levels; deeper input fails while it is parsed,
// so a value that is only skipped is bounded as well.
inline constexpr std::size_t ron_nesting_limit = 128;

// 1-based line and column in characters, as RON reports them.
struct RonPosition {
    std::uint32_t line = 1;
    std::uint32_t column = 1;
};

// A malformed RON text: where, and RON's own wording for what.
struct RonSyntaxError {
    RonPosition position;
    std::string message;
    bool depth = false;  // the nesting limit, not malformed text

    // "<line>:<column>: <message>"
    std::string to_string() const;
};

enum class RonKind : std::uint8_t {
    Unit,        // ()
    Bool,        // true, false
    Integer,     // text holds the literal as written (sign, base prefix, separators)
    Float,       // text holds the literal; inf and NaN are identifiers until a float is asked for
    String,      // text holds the decoded characters
    Char,        // text holds the decoded character
    Identifier,  // text holds the name: a unit variant, None, inf, NaN
    Tuple,       // name(a, b) or (a, b): items are the values
    Struct,      // name(f: a) or (f: a): field_names and items run in parallel
    List,        // [a, b]
    Map,         // {k: v}: items hold key, value, key, value
};

// One value of a RON text, kept whole so that the record readers can look at
// a value's shape before they pick what to read, and report RON's positions.
struct RonNode {
    RonKind kind = RonKind::Unit;
    RonPosition position;
    RonPosition end_position;  // of the closing bracket, for groups, lists and maps
    bool bool_value = false;
    std::string text;                      // scalar content, or a group's leading name
    std::vector<RonNode> items;            // elements, field values, or map keys and values
    std::vector<std::string> field_names;  // Struct only
    std::vector<RonPosition> field_positions;

    bool is_group() const { return kind == RonKind::Tuple || kind == RonKind::Struct; }
};

// One RON value. Text after the value is kept as a pending error rather than
// refused at once: a reader that expects a record reports the missing "(" of
// `base: "BTC")` before the text that follows it.
struct RonDocument {
    RonNode root;
    std::optional<RonSyntaxError> trailing;
};

// Parses one RON value with optional whitespace and comments around it.
[[nodiscard]] std::expected<RonDocument, RonSyntaxError> parse_ron(std::string_view text);

// Integer literal of an Integer node (decimal, 0x, 0o, 0b, '_' separators,
// optional sign) as sign and magnitude; fails when malformed or beyond 64 bits.
struct RonIntegerValue {
    bool negative = false;
    std::uint64_t magnitude = 0;
};
[[nodiscard]] std::expected<RonIntegerValue, std::string> ron_integer_value(std::string_view literal);

// Float value of an Integer or Float literal, or of the identifiers inf, NaN.
[[nodiscard]] std::expected<double, std::string> ron_float_value(const RonNode& node);

}  // namespace quelt_core::codec
