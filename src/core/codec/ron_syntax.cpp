#include "core/codec/ron_syntax.h"

#include <charconv>
#include <cstdlib>
#include <cmath>
#include <limits>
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
    explicit Parser(std::string_view text) : text_(text) {}

    RonDocument parse_document() {
        skip_blank();
        if (at_end()) fail("Unexpected end of RON");
        RonDocument doc{.root = parse_value()};
        skip_blank();
        if (!at_end()) doc.trailing = RonSyntaxError{where_, "Non-whitespace trailing characters"};
        return doc;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
    RonPosition where_{};
    std::size_t depth_ = 0;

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

    RonNode parse_value() {
        const char c = peek();
        if (c == '(') return parse_group(RonNode{.position = where_});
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

    std::string parse_identifier() {
        std::string name;
        if (peek() == 'r' && peek(1) == '#' && is_raw_ident_continue(peek(2))) {
            advance();
            advance();
            while (is_raw_ident_continue(peek())) {
                name += peek();
                advance();
            }
            return name;
        }
        if (!is_ident_start(peek())) fail("Expected identifier");
        while (is_ident_continue(peek())) {
            name += peek();
            advance();
        }
        return name;
    }

    // A bare identifier, a boolean, or a named group such as Some(..),
    // Name(a, b) or Name(field: a).
    RonNode parse_identified() {
        RonNode node{.position = where_};
        node.text = parse_identifier();
        const std::size_t save_pos = pos_;
        const RonPosition save_where = where_;
        skip_blank();
        if (peek() == '(') return parse_group(std::move(node));
        pos_ = save_pos;
        where_ = save_where;
        if (node.text == "true" || node.text == "false") {
            node.kind = RonKind::Bool;
            node.bool_value = node.text == "true";
            node.text.clear();
        } else {
            node.kind = RonKind::Identifier;
        }
        return node;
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

    RonNode parse_group(RonNode node) {
        enter();
        advance();  // (
        skip_blank();
        if (peek() == ')') {
            node.end_position = where_;
            advance();
            --depth_;
            node.kind = node.text.empty() ? RonKind::Unit : RonKind::Tuple;
            return node;
        }
        const bool is_struct = struct_follows();
        node.kind = is_struct ? RonKind::Struct : RonKind::Tuple;
        parse_items(node, ')', [&] {
            if (is_struct) {
                node.field_positions.push_back(where_);
                node.field_names.push_back(parse_identifier());
                take_colon();
            }
            node.items.push_back(parse_value());
        });
        return node;
    }

    RonNode parse_list() {
        RonNode node{.kind = RonKind::List, .position = where_};
        enter();
        advance();  // [
        parse_items(node, ']', [&] { node.items.push_back(parse_value()); });
        return node;
    }

    RonNode parse_map() {
        RonNode node{.kind = RonKind::Map, .position = where_};
        enter();
        advance();  // {
        parse_items(node, '}', [&] {
            node.items.push_back(parse_value());
            take_colon();
            node.items.push_back(parse_value());
        });
        return node;
    }

    // The comma-separated items of an open group, a trailing comma allowed,
    // up to and past its `close`; `item` reads one.
    template <class Item>
    void parse_items(RonNode& node, char close, Item item) {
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
        node.end_position = where_;
        advance();
        --depth_;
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

    RonNode parse_string() {
        RonNode node{.kind = RonKind::String, .position = where_};
        advance();  // "
        for (;;) {
            if (at_end()) fail_at(node.position, "Expected end of string");
            const char c = peek();
            if (c == '"') break;
            if (c == '\\') {
                parse_escape(node.text);
            } else {
                node.text += c;
                advance();
            }
        }
        advance();
        return node;
    }

    RonNode parse_raw_string() {
        RonNode node{.kind = RonKind::String, .position = where_};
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
                    return node;
                }
            }
            node.text += peek();
            advance();
        }
    }

    RonNode parse_char() {
        RonNode node{.kind = RonKind::Char, .position = where_};
        advance();  // '
        if (peek() == '\\') {
            parse_escape(node.text);
        } else {
            if (at_end() || peek() == '\'') fail_at(node.position, "Expected char");
            // one UTF-8 sequence
            node.text += peek();
            advance();
            while ((static_cast<unsigned char>(peek()) & 0xC0) == 0x80) {
                node.text += peek();
                advance();
            }
        }
        if (peek() != '\'') fail_at(node.position, "Expected end of char");
        advance();
        return node;
    }

    void take_digits(RonNode& node, int base) {
        bool any = false;
        while (digit_value(peek()) < base || peek() == '_') {
            any = any || peek() != '_';
            node.text += peek();
            advance();
        }
        if (!any) fail_at(node.position, "Expected integer");
    }

    RonNode parse_number() {
        RonNode node{.kind = RonKind::Integer, .position = where_};
        if (peek() == '+' || peek() == '-') {
            node.text += peek();
            advance();
            if (is_ident_start(peek())) {
                // -inf, +inf, -NaN
                const std::string name = parse_identifier();
                if (name != "inf" && name != "NaN") fail_at(node.position, "Expected number");
                node.kind = RonKind::Float;
                node.text += name;
                return node;
            }
        }
        if (peek() == '0' && (peek(1) == 'x' || peek(1) == 'o' || peek(1) == 'b')) {
            const int base = peek(1) == 'x' ? 16 : peek(1) == 'o' ? 8 : 2;
            node.text += peek();
            advance();
            node.text += peek();
            advance();
            take_digits(node, base);
        } else {
            if (peek() != '.') take_digits(node, 10);
            if (peek() == '.') {
                node.kind = RonKind::Float;
                node.text += '.';
                advance();
                while (is_digit(peek()) || peek() == '_') {
                    node.text += peek();
                    advance();
                }
            }
            if (peek() == 'e' || peek() == 'E') {
                node.kind = RonKind::Float;
                node.text += peek();
                advance();
                if (peek() == '+' || peek() == '-') {
                    node.text += peek();
                    advance();
                }
                take_digits(node, 10);
            }
        }
        if (is_ident_continue(peek()) || peek() == '.') fail_at(node.position, "Invalid number");
        return node;
    }
};

}  // namespace

std::expected<RonDocument, RonSyntaxError> parse_ron(std::string_view text) {
    try {
        return Parser(text).parse_document();
    } catch (Failure& f) {
        return std::unexpected(std::move(f.error));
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

std::expected<double, std::string> ron_float_value(const RonNode& node) {
    std::string_view t = node.text;
    bool negative = false;
    if (node.kind == RonKind::Identifier || node.kind == RonKind::Float || node.kind == RonKind::Integer) {
        if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
            negative = t.front() == '-';
            t.remove_prefix(1);
        }
        if (t == "inf") return negative ? -std::numeric_limits<double>::infinity()
                                        : std::numeric_limits<double>::infinity();
        if (t == "NaN") return negative ? -std::numeric_limits<double>::quiet_NaN()
                                        : std::numeric_limits<double>::quiet_NaN();
    }
    if (node.kind == RonKind::Integer && (t.starts_with("0x") || t.starts_with("0o") || t.starts_with("0b"))) {
        const auto v = ron_integer_value(node.text);
        if (!v) return std::unexpected(v.error());
        const double m = static_cast<double>(v->magnitude);
        return v->negative ? -m : m;
    }
    if (node.kind != RonKind::Integer && node.kind != RonKind::Float)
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
