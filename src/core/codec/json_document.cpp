// src/core/codec/json_document.cpp
#include "core/codec/json_document.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory_resource>
#include <new>
#include <vector>

#include <boost/container/small_vector.hpp>
#include <boost/json/basic_parser_impl.hpp>
#include <boost/json/error.hpp>
#include <boost/json/parse_options.hpp>

namespace quelt_core::codec {

namespace json = boost::json;

namespace detail {

struct JsonTape {
    // Written in place; the first `used` nodes are the document. The buffer
    // keeps its size when the tape is reused, so a stream of frames writes
    // nodes without touching the allocator.
    std::vector<JsonNode> nodes;
    std::size_t used = 0;
    // Texts that had escapes or were split by the parser live here; the rest
    // are views into the input.
    std::pmr::monotonic_buffer_resource arena;
    // The parsed text, found again only when an error needs a position.
    std::string_view input;
};

}  // namespace detail

namespace {

using detail::JsonTape;

constexpr std::size_t uint32_limit = std::numeric_limits<std::uint32_t>::max();

// Builds the node tape from the parser's events.
class TapeHandler {
public:
    static constexpr std::size_t max_array_size = uint32_limit;
    static constexpr std::size_t max_object_size = uint32_limit;
    static constexpr std::size_t max_string_size = uint32_limit;
    static constexpr std::size_t max_key_size = uint32_limit;

    TapeHandler(std::string_view input, JsonTape* doc) : input_(input), doc_(doc) {}

    bool on_document_begin(json::error_code&) { return true; }
    bool on_document_end(json::error_code&) { return true; }

    bool on_array_begin(json::error_code&) { return open_container(JsonKind::Array); }
    bool on_array_end(std::size_t n, json::error_code&) { return close_container(n); }
    bool on_object_begin(json::error_code&) { return open_container(JsonKind::Object); }
    bool on_object_end(std::size_t n, json::error_code&) { return close_container(n); }

    bool on_string_part(json::string_view s, std::size_t, json::error_code&) {
        pending_.append(s.data(), s.size());
        return true;
    }
    bool on_string(json::string_view s, std::size_t, json::error_code&) {
        return push_text(JsonKind::String, s);
    }
    bool on_key_part(json::string_view s, std::size_t, json::error_code&) {
        pending_.append(s.data(), s.size());
        return true;
    }
    bool on_key(json::string_view s, std::size_t, json::error_code&) {
        return push_text(JsonKind::String, s);
    }

    bool on_number_part(json::string_view s, json::error_code&) {
        pending_.append(s.data(), s.size());
        return true;
    }
    bool on_int64(std::int64_t, json::string_view s, json::error_code&) {
        return push_text(JsonKind::Number, s);
    }
    bool on_uint64(std::uint64_t, json::string_view s, json::error_code&) {
        return push_text(JsonKind::Number, s);
    }
    bool on_double(double, json::string_view s, json::error_code&) {
        return push_text(JsonKind::Number, s);
    }

    bool on_bool(bool b, json::error_code&) {
        push(JsonNode{.kind = JsonKind::Bool, .boolean = b});
        return true;
    }
    bool on_null(json::error_code&) {
        push(JsonNode{.kind = JsonKind::Null});
        return true;
    }

    bool on_comment_part(json::string_view, json::error_code&) { return true; }
    bool on_comment(json::string_view, json::error_code&) { return true; }

private:
    bool open_container(JsonKind kind) {
        open_.push_back(static_cast<std::uint32_t>(doc_->used));
        reserve_one();
        doc_->nodes[doc_->used++] = JsonNode{.kind = kind};
        return true;
    }

    bool close_container(std::size_t n) {
        JsonNode& node = doc_->nodes[open_.back()];
        open_.pop_back();
        node.count = static_cast<std::uint32_t>(n);
        node.next = static_cast<std::uint32_t>(doc_->used);
        return true;
    }

    // The buffer starts from a guess at the input's density; denser input
    // grows it here.
    void reserve_one() {
        if (doc_->used == doc_->nodes.size()) doc_->nodes.resize(doc_->nodes.size() * 2 + 8);
    }

    void push(JsonNode node) {
        reserve_one();
        node.next = static_cast<std::uint32_t>(doc_->used + 1);
        doc_->nodes[doc_->used++] = node;
    }

    bool push_text(JsonKind kind, json::string_view last) {
        std::string_view text{last.data(), last.size()};
        if (!pending_.empty()) {
            pending_.append(last.data(), last.size());
            text = keep(pending_);
            pending_.clear();
        } else if (!inside_input(text)) {
            text = keep(text);
        }
        push(JsonNode{.kind = kind, .text = text});
        return true;
    }

    bool inside_input(std::string_view s) const {
        const auto* begin = input_.data();
        const auto* end = begin + input_.size();
        return std::less_equal<>{}(begin, s.data()) && std::less_equal<>{}(s.data() + s.size(), end);
    }

    std::string_view keep(std::string_view s) {
        if (s.empty()) return {};
        auto* copy = static_cast<char*>(doc_->arena.allocate(s.size(), 1));
        std::memcpy(copy, s.data(), s.size());
        return {copy, s.size()};
    }

    std::string_view input_;
    JsonTape* doc_;
    boost::container::small_vector<std::uint32_t, 32> open_;
    std::string pending_;
};

// Line and column (1-based, bytes) of a byte offset into a text.
Position text_position(std::string_view text, std::size_t offset) {
    const auto before = text.substr(0, std::min(offset, text.size()));
    const auto last_break = before.rfind('\n');
    Position pos;
    pos.line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
    pos.column = last_break == std::string_view::npos ? before.size() + 1 : before.size() - last_break;
    return pos;
}

bool is_json_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The last byte of the string, number or literal starting at `i`.
std::size_t scalar_last_byte(std::string_view text, std::size_t i) {
    if (text[i] == '"') {
        std::size_t j = i + 1;
        while (j < text.size() && text[j] != '"') j += text[j] == '\\' ? 2 : 1;
        return std::min(j, text.size() - 1);
    }
    std::size_t j = i;
    while (j + 1 < text.size() && !is_json_blank(text[j + 1]) && text[j + 1] != ',' && text[j + 1] != ']' &&
           text[j + 1] != '}' && text[j + 1] != ':')
        ++j;
    return j;
}

// The closing bracket of the array or object opening at `i`.
std::size_t container_last_byte(std::string_view text, std::size_t i) {
    std::size_t depth = 0;
    for (std::size_t j = i; j < text.size(); ++j) {
        const char c = text[j];
        if (c == '"') {
            j = scalar_last_byte(text, j);
        } else if (c == '[' || c == '{') {
            ++depth;
        } else if (c == ']' || c == '}') {
            if (--depth == 0) return j;
        }
    }
    return text.size() - 1;
}

// The first byte of node `node`. The text parsed cleanly and the nodes were
// laid out in the order their values stand, so a plain walk that counts
// openings, keys and scalars finds it again; the cost falls on the error
// path only.
std::optional<std::size_t> node_first_byte(std::string_view text, std::size_t node) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (is_json_blank(c) || c == ',' || c == ':' || c == ']' || c == '}') continue;
        if (seen++ == node) return i;
        if (c != '[' && c != '{') i = scalar_last_byte(text, i);
    }
    return std::nullopt;
}

DecodeError syntax_error(std::string_view text, std::size_t offset, DecodeError e) {
    e.encoding = Encoding::json;
    e.position = text_position(text, offset);
    return e;
}

DecodeError parser_error(std::string_view text, std::size_t offset, const json::error_code& ec) {
    if (ec == json::error::too_deep) return syntax_error(text, offset, DecodeError::depth_exceeded());
    if (ec == json::error::incomplete)
        return syntax_error(text, offset, DecodeError::syntax("unexpected end of input"));
    return syntax_error(text, offset, DecodeError::syntax(ec.message()));
}

// One spare tape per thread: a stream reads frame after frame, and reusing
// the node buffer and arena keeps the allocator out of that loop. A second
// document alive at the same time simply allocates its own.
//
// The pointer and flag are trivially destructible so that a document
// destroyed late in a thread's exit (after the owner below) still finds
// them usable, sees the cache closed and frees its tape itself.
thread_local JsonTape* spare_tape = nullptr;
thread_local bool spare_closed = false;

struct SpareTapeOwner {
    ~SpareTapeOwner() {
        delete spare_tape;
        spare_tape = nullptr;
        spare_closed = true;
    }
};
thread_local SpareTapeOwner spare_owner;

// Frames are small; a tape grown by an unusually large body is let go
// rather than kept for the thread's lifetime.
constexpr std::size_t max_spare_nodes = 1 << 14;

std::unique_ptr<JsonTape> take_tape() {
    if (!spare_tape) return std::make_unique<JsonTape>();
    std::unique_ptr<JsonTape> impl(spare_tape);
    spare_tape = nullptr;
    impl->used = 0;
    impl->arena.release();
    return impl;
}

void return_tape(std::unique_ptr<JsonTape> impl) {
    if (!impl || spare_closed || spare_tape || impl->nodes.size() > max_spare_nodes) return;
    (void)&spare_owner;  // registers the owner's destructor for this thread
    spare_tape = impl.release();
}

}  // namespace

JsonDocument::JsonDocument(std::unique_ptr<JsonTape> impl) : impl_(std::move(impl)) {}
JsonDocument::JsonDocument(JsonDocument&&) noexcept = default;
JsonDocument& JsonDocument::operator=(JsonDocument&&) noexcept = default;
JsonDocument::~JsonDocument() { return_tape(std::move(impl_)); }

std::span<const JsonNode> JsonDocument::nodes() const { return {impl_->nodes.data(), impl_->used}; }

std::optional<std::size_t> JsonDocument::member(std::size_t object, std::string_view key) const {
    const auto nodes = this->nodes();
    if (object >= nodes.size() || nodes[object].kind != JsonKind::Object) return std::nullopt;
    std::size_t i = object + 1;
    for (std::uint32_t m = 0; m < nodes[object].count; ++m) {
        if (nodes[i].text == key) return i + 1;
        i = nodes[i + 1].next;
    }
    return std::nullopt;
}

Position JsonDocument::position(std::size_t node, bool last_byte) const {
    const std::string_view text = impl_->input;
    const auto first = node_first_byte(text, node);
    if (!first) return text_position(text, text.size());
    if (!last_byte) return text_position(text, *first);
    const char c = text[*first];
    return text_position(text, c == '[' || c == '{' ? container_last_byte(text, *first)
                                                    : scalar_last_byte(text, *first));
}

std::string_view JsonDocument::source(std::size_t node) const {
    const std::string_view text = impl_->input;
    const auto first = node_first_byte(text, node);
    if (!first) return {};
    const char c = text[*first];
    const auto last = c == '[' || c == '{' ? container_last_byte(text, *first) : scalar_last_byte(text, *first);
    return text.substr(*first, last - *first + 1);
}

DecodeResult<JsonDocument> JsonDocument::parse(std::string_view text, std::size_t max_depth) {
    if (text.size() >= uint32_limit)
        return std::unexpected(syntax_error(text, 0, DecodeError::syntax("input too large")));
    try {
        auto impl = take_tape();
        // Every value but the first, key or element, follows a byte of its
        // own ('[', '{', ',' or ':') and takes at least one more, so a
        // document holds at most half its length plus one nodes. Frames are
        // sized for that bound at once; large bodies start from a typical
        // density and grow, rather than claim sixteen times their size.
        const std::size_t bound = text.size() / 2 + 2;
        const std::size_t first_guess = std::min(bound, text.size() / 6 + 64);
        if (impl->nodes.size() < first_guess) impl->nodes.resize(first_guess);
        json::parse_options options;
        options.max_depth = max_depth;
        json::basic_parser<TapeHandler> parser(options, text, impl.get());
        json::error_code ec;
        const auto used = parser.write_some(false, text.data(), text.size(), ec);
        if (!ec && used == text.size()) {
            impl->input = text;
            return JsonDocument(std::move(impl));
        }
        return_tape(std::move(impl));
        if (ec) return std::unexpected(parser_error(text, used, ec));
        return std::unexpected(syntax_error(text, used, DecodeError::syntax("trailing characters")));
    } catch (const std::bad_alloc&) {
        return std::unexpected(syntax_error(text, 0, DecodeError::syntax("out of memory")));
    }
}

}  // namespace quelt_core::codec
