#include "exchange_core/http_body_preview.h"

#include <span>

#include "core/codec/json_document.h"
#include "core/codec/json_writer.h"
#include "core/codec/utf8.h"

namespace exchange_core {

namespace {

using quelt_core::codec::JsonKind;
using quelt_core::codec::JsonNode;

void indent(std::string& out, std::size_t depth) {
    out.push_back('\n');
    out.append(depth * 2, ' ');
}

// Writes the value at `at` and returns the index after its subtree.
std::size_t write_pretty(std::string& out, std::span<const JsonNode> nodes, std::size_t at, std::size_t depth) {
    const JsonNode& n = nodes[at];
    switch (n.kind) {
        case JsonKind::Null: out += "null"; return at + 1;
        case JsonKind::Bool: out += n.boolean ? "true" : "false"; return at + 1;
        case JsonKind::Number: out += n.text; return at + 1;
        case JsonKind::String: quelt_core::codec::append_json_string(out, n.text); return at + 1;
        case JsonKind::Array:
        case JsonKind::Object: break;
    }
    const bool object = n.kind == JsonKind::Object;
    out.push_back(object ? '{' : '[');
    std::size_t next = at + 1;
    for (std::uint32_t i = 0; i < n.count; ++i) {
        if (i > 0) out.push_back(',');
        indent(out, depth + 1);
        if (object) {
            quelt_core::codec::append_json_string(out, nodes[next].text);
            out += ": ";
            ++next;
        }
        next = write_pretty(out, nodes, next, depth + 1);
    }
    if (n.count > 0) indent(out, depth);
    out.push_back(object ? '}' : ']');
    return next;
}

// The longest prefix of at most `limit` bytes that does not end inside a
// UTF-8 sequence.
std::string_view cut_at_character(std::string_view body, std::size_t limit) {
    std::size_t cut = limit;
    // A continuation byte at the cut means a character straddles it; a
    // sequence is at most four bytes, so three steps back reach its start.
    for (int step = 0; step < 3 && cut > 0 && (static_cast<unsigned char>(body[cut]) & 0xC0) == 0x80; ++step) --cut;
    return body.substr(0, cut);
}

}  // namespace

std::string format_http_body_preview(std::string_view body) {
    if (auto doc = quelt_core::codec::JsonDocument::parse(body)) {
        std::string out;
        out.reserve(body.size() * 2);
        write_pretty(out, doc->nodes(), 0, 0);
        return out;
    }
    if (body.size() <= http_body_preview_limit) return quelt_core::codec::lossy_utf8(body);
    std::string out = quelt_core::codec::lossy_utf8(cut_at_character(body, http_body_preview_limit));
    out += "... (";
    out += std::to_string(body.size());
    out += " bytes total)";
    return out;
}

}  // namespace exchange_core
