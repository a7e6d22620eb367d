#include "core/codec/yaml_emitter.h"

#include <array>
#include <charconv>
#include <cmath>

namespace quelt_core::codec {

namespace {

bool is_special_word(std::string_view t) {
    static constexpr std::string_view words[] = {
        "~",     "null",  "Null",  "NULL",  "true", "True", "TRUE", "false", "False", "FALSE",
        "yes",   "Yes",   "YES",   "no",    "No",   "NO",   "on",   "On",    "ON",    "off",
        "Off",   "OFF",   "y",     "Y",     "n",    "N",
    };
    for (const auto w : words)
        if (t == w) return true;
    return false;
}

bool all_digits(std::string_view t, auto&& is_digit) {
    bool any = false;
    for (const char c : t) {
        if (c == '_') continue;
        if (!is_digit(c)) return false;
        any = true;
    }
    return any;
}

bool reads_as_number(std::string_view t) {
    if (!t.empty() && (t.front() == '+' || t.front() == '-')) t.remove_prefix(1);
    if (t == ".inf" || t == ".Inf" || t == ".INF" || t == ".nan" || t == ".NaN" || t == ".NAN") return true;
    auto dec = [](char c) { return c >= '0' && c <= '9'; };
    if (t.size() > 2 && t[0] == '0') {
        if (t[1] == 'x' || t[1] == 'X')
            return all_digits(t.substr(2), [](char c) {
                return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
            });
        if (t[1] == 'o' || t[1] == 'O') return all_digits(t.substr(2), [](char c) { return c >= '0' && c <= '7'; });
        if (t[1] == 'b' || t[1] == 'B') return all_digits(t.substr(2), [](char c) { return c == '0' || c == '1'; });
    }
    // [digits][.digits][e[+-]digits], with a digit somewhere before the exponent
    std::size_t i = 0;
    bool mantissa_digit = false;
    while (i < t.size() && (dec(t[i]) || t[i] == '_')) mantissa_digit |= dec(t[i++]);
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && (dec(t[i]) || t[i] == '_')) mantissa_digit |= dec(t[i++]);
    }
    if (!mantissa_digit) return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        const std::size_t start = i;
        while (i < t.size() && dec(t[i])) ++i;
        if (i == start) return false;
    }
    return i == t.size();
}

// Characters that YAML takes as line breaks or a byte-order mark even inside
// a scalar: NEL, LS, PS and ZWNBSP.
bool has_unicode_break(std::string_view t) {
    return t.find("\xC2\x85") != std::string_view::npos || t.find("\xE2\x80\xA8") != std::string_view::npos ||
           t.find("\xE2\x80\xA9") != std::string_view::npos || t.find("\xEF\xBB\xBF") != std::string_view::npos;
}

bool has_control(std::string_view t, bool allow_line_feed) {
    for (const char c : t) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '\n' && allow_line_feed) continue;
        if (u < 0x20 || u == 0x7F) return true;
    }
    return has_unicode_break(t);
}

bool plain_is_safe(std::string_view t) {
    if (t.empty() || is_special_word(t) || reads_as_number(t)) return false;
    if (has_control(t, false)) return false;
    constexpr std::string_view indicators = "?:,[]{}#&*!|>'\"%@`-";
    const char first = t.front();
    if (first == ' ') return false;
    if (indicators.find(first) != std::string_view::npos) {
        // "-x", "?x" and ":x" are plain; "- x" or a lone "-" start a structure.
        const bool may_lead = first == '-' || first == '?' || first == ':';
        if (!may_lead || t.size() == 1 || t[1] == ' ') return false;
    }
    if (t.starts_with("---") || t.starts_with("...")) return false;
    if (t.back() == ' ' || t.back() == ':') return false;
    if (t.find(": ") != std::string_view::npos || t.find(" #") != std::string_view::npos) return false;
    return true;
}

bool literal_is_safe(std::string_view t) {
    if (t.find('\n') == std::string_view::npos) return false;
    if (has_control(t, true)) return false;
    // The block's indentation is taken from its first line with content, so
    // that line must not begin with a blank; lines of blanks alone and lines
    // that are all line breaks do not survive the block form.
    bool seen_content = false;
    std::size_t start = 0;
    while (start <= t.size()) {
        std::size_t end = t.find('\n', start);
        if (end == std::string_view::npos) end = t.size();
        const std::string_view line = t.substr(start, end - start);
        if (!line.empty()) {
            if (line.find_first_not_of(' ') == std::string_view::npos) return false;
            if (!seen_content && line.front() == ' ') return false;
            seen_content = true;
        }
        start = end + 1;
    }
    return seen_content;
}

std::string single_quoted(std::string_view t) {
    std::string out = "'";
    for (const char c : t) {
        if (c == '\'') out += '\'';
        out += c;
    }
    out += '\'';
    return out;
}

std::string double_quoted(std::string_view t) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out = "\"";
    for (std::size_t i = 0; i < t.size(); ++i) {
        const char c = t[i];
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
            case '"': out += "\\\""; continue;
            case '\\': out += "\\\\"; continue;
            case '\n': out += "\\n"; continue;
            case '\r': out += "\\r"; continue;
            case '\t': out += "\\t"; continue;
            default: break;
        }
        if (u < 0x20 || u == 0x7F) {
            out += "\\x";
            out += hex[u >> 4];
            out += hex[u & 0xF];
        } else if (t.substr(i).starts_with("\xC2\x85")) {
            // Not "\N": that short form reads back as the lone byte 0x85.
            out += "\\u0085";
            i += 1;
        } else if (t.substr(i).starts_with("\xE2\x80\xA8")) {
            out += "\\u2028";
            i += 2;
        } else if (t.substr(i).starts_with("\xE2\x80\xA9")) {
            out += "\\u2029";
            i += 2;
        } else if (t.substr(i).starts_with("\xEF\xBB\xBF")) {
            out += "\\uFEFF";
            i += 2;
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

class Printer {
public:
    std::string out;

    void root(const YamlOutNode& n) {
        if (is_scalar(n) || n.items.empty()) {
            if (!n.tag.empty()) out += n.tag + ' ';
            inline_value(n, 2);
            out += '\n';
            return;
        }
        if (!n.tag.empty()) out += n.tag + '\n';
        body(n, 0, false);
    }

private:
    static bool is_scalar(const YamlOutNode& n) {
        return n.kind == YamlOutNode::Kind::Token || n.kind == YamlOutNode::Kind::Text;
    }

    void indent(int n) { out.append(static_cast<std::size_t>(n), ' '); }

    // A scalar or an empty collection on the current line; a literal block's
    // lines go at content_indent.
    void inline_value(const YamlOutNode& n, int content_indent) {
        switch (n.kind) {
            case YamlOutNode::Kind::Token: out += n.value; return;
            case YamlOutNode::Kind::Text: text(n.value, content_indent); return;
            case YamlOutNode::Kind::Sequence: out += "[]"; return;
            case YamlOutNode::Kind::Mapping: out += "{}"; return;
        }
    }

    void text(std::string_view t, int content_indent) {
        switch (yaml_text_style(t)) {
            case YamlTextStyle::Plain: out += t; return;
            case YamlTextStyle::SingleQuoted: out += single_quoted(t); return;
            case YamlTextStyle::DoubleQuoted: out += double_quoted(t); return;
            case YamlTextStyle::Literal: literal(t, content_indent); return;
        }
    }

    // A text as a key on one line with its colon; a key that needs more
    // lines is double-quoted.
    static std::string key_text(std::string_view t) {
        switch (yaml_text_style(t)) {
            case YamlTextStyle::Plain: return std::string(t);
            case YamlTextStyle::SingleQuoted: return single_quoted(t);
            case YamlTextStyle::DoubleQuoted:
            case YamlTextStyle::Literal: break;
        }
        return double_quoted(t);
    }

    // Chomping keeps the text's own trailing line breaks: "-" for none,
    // the default for one, "+" for more.
    void literal(std::string_view t, int content_indent) {
        std::string_view body = t;
        out += '|';
        if (!t.ends_with('\n')) {
            out += '-';
        } else {
            body.remove_suffix(1);
            if (body.ends_with('\n')) out += '+';
        }
        std::size_t start = 0;
        while (start <= body.size()) {
            std::size_t end = body.find('\n', start);
            if (end == std::string_view::npos) end = body.size();
            out += '\n';
            if (end > start) {
                indent(content_indent);
                out += body.substr(start, end - start);
            }
            start = end + 1;
        }
    }

    // What follows "key:", "-", "?" or ":" on a line indented by line_indent.
    void value_after(const YamlOutNode& v, int line_indent, bool compact) {
        if (is_scalar(v) || v.items.empty()) {
            out += ' ';
            if (!v.tag.empty()) out += v.tag + ' ';
            inline_value(v, line_indent + 2);
            out += '\n';
        } else if (compact && v.tag.empty()) {
            out += ' ';
            body(v, line_indent + 2, true);
        } else {
            if (!v.tag.empty()) out += ' ' + v.tag;
            out += '\n';
            // A list under a key starts its dashes at the key's column.
            const bool under_key = !compact && v.kind == YamlOutNode::Kind::Sequence;
            body(v, under_key ? line_indent : line_indent + 2, false);
        }
    }

    // The reader takes a key on the key's line only while it is at most
    // 1,024 characters long; a longer one goes after "? ".
    static constexpr std::size_t max_simple_key = 1000;

    // The entries of a non-empty collection; the first one continues the
    // current line when first_inline.
    void body(const YamlOutNode& n, int at, bool first_inline) {
        const bool mapping = n.kind == YamlOutNode::Kind::Mapping;
        const std::size_t step = mapping ? 2 : 1;
        for (std::size_t i = 0; i + step - 1 < n.items.size(); i += step) {
            if (i > 0 || !first_inline) indent(at);
            if (!mapping) {
                out += '-';
                value_after(n.items[i], at, true);
                continue;
            }
            const YamlOutNode& key = n.items[i];
            const YamlOutNode& value = n.items[i + 1];
            std::string simple;
            if (key.tag.empty() && key.kind == YamlOutNode::Kind::Token) simple = key.value;
            if (key.tag.empty() && key.kind == YamlOutNode::Kind::Text) simple = key_text(key.value);
            if (!simple.empty() && simple.size() <= max_simple_key) {
                out += simple;
                out += ':';
                value_after(value, at, false);
            } else {
                out += '?';
                value_after(key, at, true);
                indent(at);
                out += ':';
                value_after(value, at, true);
            }
        }
    }
};

}  // namespace

YamlTextStyle yaml_text_style(std::string_view text) {
    if (plain_is_safe(text)) return YamlTextStyle::Plain;
    if (text.find('\n') != std::string_view::npos)
        return literal_is_safe(text) ? YamlTextStyle::Literal : YamlTextStyle::DoubleQuoted;
    if (has_control(text, false) || text.find('\t') != std::string_view::npos) return YamlTextStyle::DoubleQuoted;
    return YamlTextStyle::SingleQuoted;
}

namespace {

template <class F>
std::string float_text(F value) {
    if (std::isnan(value)) return ".nan";
    if (std::isinf(value)) return value < 0 ? "-.inf" : ".inf";
    std::array<char, 64> buf{};
    const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), value);
    std::string out(buf.data(), r.ptr);
    if (out.find_first_of(".e") == std::string::npos) out += ".0";
    return out;
}

}  // namespace

std::string yaml_float_text(double value) { return float_text(value); }

std::string yaml_float_text(float value) { return float_text(value); }

std::string print_yaml(const YamlOutNode& root) {
    Printer p;
    p.root(root);
    return std::move(p.out);
}

}  // namespace quelt_core::codec
