#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/codec/node_store.h"

namespace quelt_core::codec {

// YAML nests at most this many levels, counted through aliases too.
inline constexpr std::size_t yaml_nesting_limit = 128;
// Longer texts are refused: offsets into a document are 32 bits.
inline constexpr std::size_t yaml_max_input = std::size_t{1} << 31;

// 0-based, as the parser reports it; texts show it 1-based.
struct YamlMark {
    int line = 0;
    int column = 0;
};

enum class YamlKind : std::uint8_t { Null, Scalar, Sequence, Mapping };

// Whether an untagged scalar was written plain or in quotes (or as a block
// scalar): a quoted "null" is a text, a plain one is not.
enum class YamlScalarStyle : std::uint8_t { Plain, Quoted };

// One node of a YAML document, as the readers see it: views into the
// document, valid while it lives. An alias is not a node of its own: the
// parent refers to the anchored node, so repeated aliases share one node and
// the tree stays as small as the text (a self-reference becomes a cycle).
struct YamlNode {
    YamlKind kind = YamlKind::Null;
    YamlScalarStyle style = YamlScalarStyle::Plain;
    // Null only: true when nothing was written (a key with nothing after it,
    // an empty document), false for ~ and null.
    bool empty = false;
    std::string_view tag;    // "" untagged, "!Name" for a local tag, the full tag otherwise
    std::string_view value;  // a scalar's text; a Null's word as written (~, null), "" when empty
    YamlMark mark;
    // Sequence: the items. Mapping: key, value, key, value.
    std::span<const std::uint32_t> children;
};

// A node as stored: a scalar's text lives in the document's one text
// buffer and a collection's children in its one child list, so a large
// list costs a few bytes per item beyond its own text.
struct YamlStoredNode {
    YamlKind kind = YamlKind::Null;
    YamlScalarStyle style = YamlScalarStyle::Plain;
    bool empty = false;
    std::uint32_t tag = 0;  // index into YamlDocument::tags; 0 is untagged
    YamlMark mark;
    // A scalar's or Null's text in `text`; a collection's range in `children`.
    std::uint32_t first = 0;
    std::uint32_t count = 0;
};

struct YamlDocument {
    NodeStore<YamlStoredNode> nodes;
    std::vector<std::uint32_t> children;
    std::string text;
    std::vector<std::string> tags{std::string()};
    std::uint32_t root = 0;
    // Per node: how many collection levels its deepest path takes, following
    // aliases; above the nesting limit (a cycle included) it is saturated.
    std::vector<std::uint8_t> heights;

    YamlNode node(std::uint32_t i) const {
        const YamlStoredNode& n = nodes[i];
        YamlNode out{.kind = n.kind, .style = n.style, .empty = n.empty, .tag = tags[n.tag], .mark = n.mark};
        if (n.kind == YamlKind::Sequence || n.kind == YamlKind::Mapping)
            out.children = std::span<const std::uint32_t>(children).subspan(n.first, n.count);
        else
            out.value = std::string_view(text).substr(n.first, n.count);
        return out;
    }
};

// A malformed or unsupported YAML text.
struct YamlSyntaxError {
    YamlMark mark;
    bool has_mark = true;
    std::string message;
    bool depth = false;  // the nesting limit, not malformed text

    // "<message> at line <l> column <c>" with 1-based numbers.
    std::string to_string() const;
};

inline constexpr std::string_view yaml_recursion_limit_text = "recursion limit exceeded";
inline constexpr std::string_view yaml_many_documents_text =
    "deserializing from YAML containing more than one document is not supported";

// Reads one YAML document. No document at all reads as an empty value; a
// second document, a nesting deeper than the limit and malformed text fail.
[[nodiscard]] std::expected<YamlDocument, YamlSyntaxError> parse_yaml(std::string_view text);

}  // namespace quelt_core::codec
