#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/codec/node_store.h"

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
// Texts live in the document's one text buffer and a group's items in its
// one item list, so a large list costs a few bytes per item beyond its text.
struct RonNode {
    RonKind kind = RonKind::Unit;
    bool bool_value = false;
    RonPosition position;
    // Scalar content, or a group's leading name, in RonDocument::text.
    std::uint32_t text_first = 0;
    std::uint32_t text_size = 0;
    // Tuple, Struct, List and Map: index into RonDocument::groups.
    std::uint32_t group = 0;

    bool is_group() const { return kind == RonKind::Tuple || kind == RonKind::Struct; }
    bool has_items() const { return is_group() || kind == RonKind::List || kind == RonKind::Map; }
};

struct RonGroup {
    // A run of RonDocument::children: the elements; a Struct's field names
    // (Identifier nodes) and values alternating; a Map's keys and values.
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    RonPosition end_position;  // of the closing bracket
};

// One RON value. Text after the value is kept as a pending error rather than
// refused at once: a reader that expects a record reports the missing "(" of
// `base: "BTC")` before the text that follows it.
struct RonDocument {
    NodeStore<RonNode> nodes;
    std::vector<std::uint32_t> children;
    std::vector<RonGroup> groups;
    std::string text;
    std::uint32_t root = 0;
    std::optional<RonSyntaxError> trailing;

    const RonNode& node(std::uint32_t i) const { return nodes[i]; }
    std::string_view text_of(const RonNode& n) const {
        return std::string_view(text).substr(n.text_first, n.text_size);
    }
    // Elements, field values, or map keys and values.
    std::size_t size(const RonNode& n) const {
        if (!n.has_items()) return 0;
        const std::uint32_t count = groups[n.group].count;
        return n.kind == RonKind::Struct ? count / 2 : count;
    }
    const RonNode& item(const RonNode& n, std::size_t k) const {
        const RonGroup& g = groups[n.group];
        return nodes[children[g.first + (n.kind == RonKind::Struct ? 2 * k + 1 : k)]];
    }
    // Struct only: the k-th field's name, where it stands.
    const RonNode& field(const RonNode& n, std::size_t k) const {
        return nodes[children[groups[n.group].first + 2 * k]];
    }
    RonPosition end_position(const RonNode& n) const {
        return n.has_items() ? groups[n.group].end_position : n.position;
    }
};

// Longer texts are refused: offsets into a document are 32 bits.
inline constexpr std::size_t ron_max_input = std::size_t{1} << 31;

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
[[nodiscard]] std::expected<double, std::string> ron_float_value(RonKind kind, std::string_view literal);

}  // namespace quelt_core::codec
