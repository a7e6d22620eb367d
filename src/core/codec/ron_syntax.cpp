#include "core/codec/ron_syntax.h"

#include <charconv>
#include <cstdlib>
#include <cmath>
#include <limits>
#include <new>
#include <utility>

namespace quelt_core::codec {

std::string RonSyntaxError::to_string() const {
    return std::to_string(position.line) + ":" + std::to_string(position.column) + ": " + message;
}

namespace {

bool is_ident_start(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool is_ident_continue(char c) {
    return is_ident_start(c) || (c >= '0' && c <= '9');
}

bool is_raw_ident_continue(char c) {
    return is_ident_continue(c) || c == '.' || c == '+' || c == '-';
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 99;
}

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Thrown only inside this file: the parser unwinds to parse_ron, which turns
// it into the returned error.
struct Failure {
    RonSyntaxError error;
};

class Parser {
public:
    explicit Parser(std::string_view text) : text_(text) {
        // Decoded texts are never longer than the literals they come from.
        doc_.text.reserve(text.size());
    }

    RonDocument parse_document() {
        skip_blank();
        if (at_end()) fail("Unexpected end of RON");
        doc_.root = parse_value();
        skip_blank();
        if (!at_end()) doc_.trailing = RonSyntaxError{where_, "Non-whitespace trailing characters"};
        doc_.children.shrink_to_fit();
        doc_.groups.shrink_to_fit();
        doc_.text.shrink_to_fit();
        return std::move(doc_);
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
    RonPosition where_{};
    std::size_t depth_ = 0;
    RonDocument doc_;
    // The items of the open groups, innermost last; a group's own run moves
    // to the document's item list when it closes.
    std::vector<std::uint32_t> pending_;

    bool at_end() const { return pos_ >= text_.size(); }
    char peek(std::size_t ahead = 0) const {
        return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0';
    }

    void advance() {
        const char c = text_[pos_++];
        if (c == '\n') {
            ++where_.line;
            where_.column = 1;
        } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            ++where_.column;
        }
    }

    [[noreturn]] void fail(std::string message) const { fail_at(where_, std::move(message)); }
    [[noreturn]] static void fail_at(RonPosition at, std::string message) {
        throw Failure{RonSyntaxError{at, std::move(message)}};
    }

    // A node whose text starts at the end of the text buffer; what is
    // appended until finish() is its text.
    RonNode start(RonKind kind) {
        return RonNode{.kind = kind, .position = where_, .text_first = static_cast<std::uint32_t>(doc_.text.size())};
    }
    std::uint32_t finish(RonNode node) {
        node.text_size = static_cast<std::uint32_t>(doc_.text.size() - node.text_first);
        const auto index = static_cast<std::uint32_t>(doc_.nodes.size());
        doc_.nodes.push_back(node);
        return index;
    }

    void skip_blank() {
        for (;;) {
            const char c = peek();
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
                advance();
            } else if (c == '/' && peek(1) == '/') {
                while (!at_end() && peek() != '\n') advance();
            } else if (c == '/' && peek(1) == '*') {
                skip_block_comment();
            } else {
                return;
            }
        }
    }

    // Block comments nest, so a commented-out block may hold comments.
    void skip_block_comment() {
        const RonPosition start = where_;
        std::size_t level = 0;
        do {
            if (at_end()) fail_at(start, "Unclosed block comment");
            if (peek() == '/' && peek(1) == '*') {
                advance();
                advance();
                ++level;
            } else if (peek() == '*' && peek(1) == '/') {
                advance();
                advance();
                --level;
            } else {
                advance();
            }
        } while (level > 0);
    }

    void enter() {
        if (depth_ >= ron_nesting_limit) throw Failure{RonSyntaxError{where_, "Exceeded recursion limit", true}};
        ++depth_;
    }

    std::uint32_t parse_value() {
        const char c = peek();
        if (c == '(') return parse_group(start(RonKind::Unit));
        if (c == '[') return parse_list();
        if (c == '{') return parse_map();
        if (c == '"') return parse_string();
        if (c == '\'') return parse_char();
        if (c == 'r' && (peek(1) == '"' || (peek(1) == '#' && (peek(2) == '"' || peek(2) == '#'))))
            return parse_raw_string();
        if (is_digit(c) || c == '+' || c == '-' || (c == '.' && is_digit(peek(1)))) return parse_number();
        if (is_ident_start(c)) return parse_identified();
        if (at_end()) fail("Unexpected end of RON");
        fail(std::string("Unexpected character `") + c + "`");
    }

    // Appends the identifier to the text buffer.
    void parse_identifier() {
        if (peek() == 'r' && peek(1) == '#' && is_raw_ident_continue(peek(2))) {
            advance();
            advance();
            while (is_raw_ident_continue(peek())) {
                doc_.text += peek();
                advance();
            }
            return;
        }
        if (!is_ident_start(peek())) fail("Expected identifier");
        while (is_ident_continue(peek())) {
            doc_.text += peek();
            advance();
        }
    }

    // A bare identifier, a boolean, or a named group such as Some(..),
    // Name(a, b) or Name(field: a).
    std::uint32_t parse_identified() {
        RonNode node = start(RonKind::Identifier);
        parse_identifier();
        const std::size_t save_pos = pos_;
        const RonPosition save_where = where_;
        skip_blank();
        if (peek() == '(') return parse_group(node);
        pos_ = save_pos;
        where_ = save_where;
        const std::string_view name = std::string_view(doc_.text).substr(node.text_first);
        if (name == "true" || name == "false") {
            node.kind = RonKind::Bool;
            node.bool_value = name == "true";
            doc_.text.resize(node.text_first);
        }
        return finish(node);
    }

    // Whether the group's first entry is `identifier :`, which makes it a
    // struct; looks ahead without consuming.
    bool struct_follows() {
        const std::size_t save_pos = pos_;
        const RonPosition save_where = where_;
        bool result = false;
        if (peek() == 'r' && peek(1) == '#' && is_raw_ident_continue(peek(2))) {
            advance();
            advance();
            while (is_raw_ident_continue(peek())) advance();
            skip_blank();
            result = peek() == ':';
        } else if (is_ident_start(peek())) {
            while (is_ident_continue(peek())) advance();
            skip_blank();
            result = peek() == ':';
        }
        pos_ = save_pos;
        where_ = save_where;
        return result;
    }

    // `node` holds the group's leading name, if any, as its text.
    std::uint32_t parse_group(RonNode node) {
        node.text_size = static_cast<std::uint32_t>(doc_.text.size() - node.text_first);
        enter();
        advance();  // (
        skip_blank();
        if (peek() == ')') {
            const RonPosition end = where_;
            advance();
            --depth_;
            if (node.text_size == 0) {
                node.kind = RonKind::Unit;
                return finish(node);
            }
            node.kind = RonKind::Tuple;
            return close_group(node, pending_.size(), end);
        }
        const bool is_struct = struct_follows();
        node.kind = is_struct ? RonKind::Struct : RonKind::Tuple;
        const std::size_t first = pending_.size();
        const RonPosition end = parse_items(')', [&] {
            if (is_struct) {
                RonNode name = start(RonKind::Identifier);
                parse_identifier();
                pending_.push_back(finish(name));
                take_colon();
            }
            pending_.push_back(parse_value());
        });
        return close_group(node, first, end);
    }

    std::uint32_t parse_list() {
        RonNode node = start(RonKind::List);
        enter();
        advance();  // [
        const std::size_t first = pending_.size();
        const RonPosition end = parse_items(']', [&] { pending_.push_back(parse_value()); });
        return close_group(node, first, end);
    }

    std::uint32_t parse_map() {
        RonNode node = start(RonKind::Map);
        enter();
        advance();  // {
        const std::size_t first = pending_.size();
        const RonPosition end = parse_items('}', [&] {
            pending_.push_back(parse_value());
            take_colon();
            pending_.push_back(parse_value());
        });
        return close_group(node, first, end);
    }

    // Stores a group whose items are pending_ from `first` on.
    std::uint32_t close_group(RonNode node, std::size_t first, RonPosition end) {
        node.group = static_cast<std::uint32_t>(doc_.groups.size());
        doc_.groups.push_back(RonGroup{.first = static_cast<std::uint32_t>(doc_.children.size()),
                                       .count = static_cast<std::uint32_t>(pending_.size() - first),
                                       .end_position = end});
        doc_.children.insert(doc_.children.end(), pending_.begin() + static_cast<std::ptrdiff_t>(first),
                             pending_.end());
        pending_.resize(first);
        const auto index = static_cast<std::uint32_t>(doc_.nodes.size());
        doc_.nodes.push_back(node);
        return index;
    }

    // The comma-separated items of an open group, a trailing comma allowed,
    // up to and past its `close`, whose position it returns; `item` reads one.
    template <class Item>
    RonPosition parse_items(char close, Item item) {
        for (;;) {
            skip_blank();
            if (peek() == close) break;
            item();
            skip_blank();
            if (peek() == ',') {
                advance();
                continue;
            }
            if (peek() != close) fail(std::string("Expected closing `") + close + "`");
            break;
        }
        const RonPosition end = where_;
        advance();
        --depth_;
        return end;
    }

    void take_colon() {
        skip_blank();
        if (peek() != ':') fail("Expected colon");
        advance();
        skip_blank();
    }

    char32_t parse_hex_digits(std::size_t min_digits, std::size_t max_digits) {
        char32_t value = 0;
        std::size_t count = 0;
        while (count < max_digits && digit_value(peek()) < 16) {
            value = value * 16 + static_cast<char32_t>(digit_value(peek()));
            advance();
            ++count;
        }
        if (count < min_digits) fail("Invalid escape sequence");
        return value;
    }

    void parse_escape(std::string& out) {
        const RonPosition start = where_;
        advance();  // backslash
        const char c = peek();
        if (at_end()) fail("Expected end of string");
        advance();
        switch (c) {
            case '"': out += '"'; return;
            case '\'': out += '\''; return;
            case '\\': out += '\\'; return;
            case '/': out += '/'; return;
            case 'n': out += '\n'; return;
            case 'r': out += '\r'; return;
            case 't': out += '\t'; return;
            case '0': out += '\0'; return;
            case 'b': out += '\b'; return;
            case 'f': out += '\f'; return;
            case 'x': {
                const char32_t v = parse_hex_digits(2, 2);
                if (v > 0x7F) fail_at(start, "Invalid escape sequence");
                out += static_cast<char>(v);
                return;
            }
            case 'u': {
                char32_t cp = 0;
                if (peek() == '{') {
                    advance();
                    cp = parse_hex_digits(1, 6);
                    if (peek() != '}') fail_at(start, "Invalid escape sequence");
                    advance();
                } else {
                    cp = parse_hex_digits(4, 4);
                }
                if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) fail_at(start, "Invalid escape sequence");
                append_utf8(out, cp);
                return;
            }
            default:
                fail_at(start, "Invalid escape sequence");
        }
    }

    std::uint32_t parse_string() {
        RonNode node = start(RonKind::String);
        advance();  // "
        for (;;) {
            if (at_end()) fail_at(node.position, "Expected end of string");
            const char c = peek();
            if (c == '"') break;
            if (c == '\\') {
                parse_escape(doc_.text);
            } else {
                doc_.text += c;
                advance();
            }
        }
        advance();
        return finish(node);
    }

    std::uint32_t parse_raw_string() {
        RonNode node = start(RonKind::String);
        advance();  // r
        std::size_t hashes = 0;
        while (peek() == '#') {
            ++hashes;
            advance();
        }
        if (peek() != '"') fail("Expected string");
        advance();
        for (;;) {
            if (at_end()) fail_at(node.position, "Expected end of string");
            if (peek() == '"') {
                std::size_t n = 0;
                while (n < hashes && peek(1 + n) == '#') ++n;
                if (n == hashes) {
                    for (std::size_t i = 0; i <= hashes; ++i) advance();
                    return finish(node);
                }
            }
            doc_.text += peek();
            advance();
        }
    }

    std::uint32_t parse_char() {
        RonNode node = start(RonKind::Char);
        advance();  // '
        if (peek() == '\\') {
            parse_escape(doc_.text);
        } else {
            if (at_end() || peek() == '\'') fail_at(node.position, "Expected char");
            // one UTF-8 sequence
            doc_.text += peek();
            advance();
            while ((static_cast<unsigned char>(peek()) & 0xC0) == 0x80) {
                doc_.text += peek();
                advance();
            }
        }
        if (peek() != '\'') fail_at(node.position, "Expected end of char");
        advance();
        return finish(node);
    }

    void take_digits(const RonNode& node, int base) {
        bool any = false;
        while (digit_value(peek()) < base || peek() == '_') {
            any = any || peek() != '_';
            doc_.text += peek();
            advance();
        }
        if (!any) fail_at(node.position, "Expected integer");
    }

    std::uint32_t parse_number() {
        RonNode node = start(RonKind::Integer);
        std::string& text = doc_.text;
        if (peek() == '+' || peek() == '-') {
            text += peek();
            advance();
            if (is_ident_start(peek())) {
                // -inf, +inf, -NaN
                const std::size_t name_first = text.size();
                parse_identifier();
                const std::string_view name = std::string_view(text).substr(name_first);
                if (name != "inf" && name != "NaN") fail_at(node.position, "Expected number");
                node.kind = RonKind::Float;
                return finish(node);
            }
        }
        if (peek() == '0' && (peek(1) == 'x' || peek(1) == 'o' || peek(1) == 'b')) {
            const int base = peek(1) == 'x' ? 16 : peek(1) == 'o' ? 8 : 2;
            text += peek();
            advance();
            text += peek();
            advance();
            take_digits(node, base);
        } else {
            if (peek() != '.') take_digits(node, 10);
            if (peek() == '.') {
                node.kind = RonKind::Float;
                text += '.';
                advance();
                while (is_digit(peek()) || peek() == '_') {
                    text += peek();
                    advance();
                }
            }
            if (peek() == 'e' || peek() == 'E') {
                node.kind = RonKind::Float;
                text += peek();
                advance();
                if (peek() == '+' || peek() == '-') {
                    text += peek();
                    advance();
                }
                take_digits(node, 10);
            }
        }
        if (is_ident_continue(peek()) || peek() == '.') fail_at(node.position, "Invalid number");
        return finish(node);
    }
};

}  // namespace

std::expected<RonDocument, RonSyntaxError> parse_ron(std::string_view text) {
    if (text.size() > ron_max_input) return std::unexpected(RonSyntaxError{{}, "input too large"});
    try {
        return Parser(text).parse_document();
    } catch (Failure& f) {
        return std::unexpected(std::move(f.error));
    } catch (const std::bad_alloc&) {
        return std::unexpected(RonSyntaxError{{}, "out of memory"});
    }
}

std::expected<RonIntegerValue, std::string> ron_integer_value(std::string_view literal) {
    RonIntegerValue out;
    std::size_t i = 0;
    if (i < literal.size() && (literal[i] == '+' || literal[i] == '-')) {
        out.negative = literal[i] == '-';
        ++i;
    }
    int base = 10;
    if (i + 1 < literal.size() && literal[i] == '0' &&
        (literal[i + 1] == 'x' || literal[i + 1] == 'o' || literal[i + 1] == 'b')) {
        base = literal[i + 1] == 'x' ? 16 : literal[i + 1] == 'o' ? 8 : 2;
        i += 2;
    }
    constexpr std::uint64_t max = ~std::uint64_t{0};
    bool any = false;
    for (; i < literal.size(); ++i) {
        if (literal[i] == '_') continue;
        const int d = digit_value(literal[i]);
        if (d >= base) return std::unexpected(std::string("Expected integer"));
        const auto ud = static_cast<std::uint64_t>(d);
        if (out.magnitude > (max - ud) / static_cast<unsigned>(base))
            return std::unexpected(std::string("Integer is out of range"));
        out.magnitude = out.magnitude * static_cast<unsigned>(base) + ud;
        any = true;
    }
    if (!any) return std::unexpected(std::string("Expected integer"));
    return out;
}

std::expected<double, std::string> ron_float_value(RonKind kind, std::string_view literal) {
    std::string_view t = literal;
    bool negative = false;
    if (kind == RonKind::Identifier || kind == RonKind::Float || kind == RonKind::Integer) {
        if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
            negative = t.front() == '-';
            t.remove_prefix(1);
        }
        if (t == "inf") return negative ? -std::numeric_limits<double>::infinity()
                                        : std::numeric_limits<double>::infinity();
        if (t == "NaN") return negative ? -std::numeric_limits<double>::quiet_NaN()
                                        : std::numeric_limits<double>::quiet_NaN();
    }
    if (kind == RonKind::Integer && (t.starts_with("0x") || t.starts_with("0o") || t.starts_with("0b"))) {
        const auto v = ron_integer_value(literal);
        if (!v) return std::unexpected(v.error());
        const double m = static_cast<double>(v->magnitude);
        return v->negative ? -m : m;
    }
    if (kind != RonKind::Integer && kind != RonKind::Float)
        return std::unexpected(std::string("Expected float"));
    std::string digits;
    digits.reserve(t.size());
    for (char c : t)
        if (c != '_') digits += c;
    if (!digits.empty() && digits.front() == '.') digits.insert(digits.begin(), '0');
    double value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec == std::errc::result_out_of_range) {
        // strtod tells overflow (infinity) from underflow (zero); the text is
        // plain digits here, so the locale cannot change its reading.
        value = std::strtod(digits.c_str(), nullptr);
    } else if (ec != std::errc{} || end != digits.data() + digits.size()) {
        return std::unexpected(std::string("Expected float"));
    }
    return negative ? -value : value;
}

}  // namespace quelt_core::codec
