#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quelt_core::codec {

// A value about to be written as YAML: built whole first, because the block
// layout of a node depends on what it holds (an empty list stays on its
// key's line, a tagged mapping puts its tag there).
struct YamlOutNode {
    enum class Kind : std::uint8_t {
        Token,     // written as it stands: a number, true, false, null
        Text,      // a text: plain, quoted or a literal block by the quoting rule
        Sequence,  // items
        Mapping,   // items hold key, value, key, value
    };
    Kind kind = Kind::Token;
    std::string tag;    // "!Name" for a variant with content, else ""
    std::string value;  // Token and Text
    std::vector<YamlOutNode> items;
};

// The block layout: two blanks per level, "- " items (a list under a key
// starts its dashes at the key's column), "key: value" entries, [] and {}
// for empty collections, LF line ends, a final line end.
std::string print_yaml(const YamlOutNode& root);

// How a text must be written so that it reads back as the same text.
enum class YamlTextStyle : std::uint8_t { Plain, SingleQuoted, DoubleQuoted, Literal };
YamlTextStyle yaml_text_style(std::string_view text);

// A number in YAML's float form (.inf, -.inf, .nan; a whole number keeps ".0").
std::string yaml_float_text(double value);
std::string yaml_float_text(float value);

}  // namespace quelt_core::codec
