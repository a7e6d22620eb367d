// src/core/codec/json_document.h
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <optional>
#include <string_view>

#include "core/codec/error.h"

namespace quelt_core::codec {

namespace detail {
struct JsonTape;
}

enum class JsonKind : std::uint8_t { Null, Bool, Number, String, Array, Object };

// One value of a parsed document, laid out in document order: an array is
// followed by its elements, an object by key, value, key, value. Numbers keep
// the exact text the venue sent, because a price given as a JSON number must
// not pass through a double.
struct JsonNode {
    JsonKind kind = JsonKind::Null;
    bool boolean = false;        // the value of a Bool
    std::uint32_t count = 0;     // elements of an Array, members of an Object
    std::uint32_t next = 0;      // index of the node after this value's subtree
    std::string_view text;       // String: unescaped text, key too; Number: as written
};

// Venue frames are shallow; the limit only stops hostile nesting from
// costing stack and memory.
inline constexpr std::size_t json_default_max_depth = 128;

// A parsed JSON text. Views into the input are kept where the text needed no
// unescaping, so the input must outlive the document.
//
// Built on Boost.JSON's event parser rather than its DOM: the DOM collapses
// repeated keys (a duplicate field must be an error) and keeps numbers only
// as double or integer (a price must keep its digits).
class JsonDocument {
public:
    JsonDocument(JsonDocument&&) noexcept;
    JsonDocument& operator=(JsonDocument&&) noexcept;
    ~JsonDocument();

    // Malformed input is a syntax error (or the depth error) carrying the
    // line and column where the parser stopped.
    [[nodiscard]] static DecodeResult<JsonDocument> parse(std::string_view text,
                                                          std::size_t max_depth = json_default_max_depth);

    std::span<const JsonNode> nodes() const;
    const JsonNode& root() const { return nodes().front(); }

    // The index of the value under `key` in the object at `object`, the
    // first when the key stands twice; nullopt when there is none or the
    // node is not an object. For frames whose kind is told by one member.
    std::optional<std::size_t> member(std::size_t object, std::string_view key) const;

    // Where node `node` stands in the input, for error texts: its first byte,
    // or its last one (the closing quote or bracket, the last digit).
    Position position(std::size_t node, bool last_byte) const;

    // The text of node `node` as it stands in the input, from its first
    // byte to its last (quotes and brackets included).
    std::string_view source(std::size_t node) const;

private:
    explicit JsonDocument(std::unique_ptr<detail::JsonTape> tape);
    std::unique_ptr<detail::JsonTape> impl_;
};

}  // namespace quelt_core::codec
