#include "core/codec/ron_printer.h"

#include <array>
#include <charconv>
#include <cmath>
#include <utility>

namespace quelt_core::codec {

void RonPrinter::newline(std::size_t level) {
    out_ += "\r\n";
    out_.append(level * 4, ' ');
}

void RonPrinter::open(char bracket, bool inline_items) {
    out_ += bracket;
    const char close = bracket == '(' ? ')' : bracket == '[' ? ']' : '}';
    groups_.push_back(Group{close, inline_items, 0});
    if (!inline_items) ++level_;
}

void RonPrinter::close() {
    if (groups_.empty()) return;
    const Group g = groups_.back();
    groups_.pop_back();
    if (!g.inline_items) --level_;
    if (layout_ == RonLayout::Pretty && !g.inline_items && g.count > 0) {
        out_ += ',';
        newline(level_);
    }
    out_ += g.close;
}

void RonPrinter::item() {
    if (groups_.empty()) return;
    Group& g = groups_.back();
    if (layout_ == RonLayout::Pretty && !g.inline_items) {
        if (g.count > 0) out_ += ',';
        newline(level_);
    } else if (g.count > 0) {
        out_ += layout_ == RonLayout::Pretty ? ", " : ",";
    }
    ++g.count;
}

void RonPrinter::field(std::string_view name) {
    item();
    out_ += name;
    colon();
}

void RonPrinter::colon() { out_ += layout_ == RonLayout::Pretty ? ": " : ":"; }

void RonPrinter::string(std::string_view text) { out_ += ron_quote(text); }

void RonPrinter::integer(std::int64_t value) { out_ += std::to_string(value); }

void RonPrinter::unsigned_integer(std::uint64_t value) { out_ += std::to_string(value); }

void RonPrinter::floating(double value) { out_ += ron_float_text(value); }

void RonPrinter::floating(float value) { out_ += ron_float_text(value); }

void append_ron_escaped(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\0': out += "\\0"; break;
            default:
                if (u < 0x20 || u == 0x7F) {
                    out += "\\u{";
                    if (u >= 0x10) out += hex[u >> 4];
                    out += hex[u & 0xF];
                    out += '}';
                } else {
                    out += c;
                }
        }
    }
}

std::string ron_quote(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    append_ron_escaped(out, text);
    out += '"';
    return out;
}

namespace {

template <class F>
std::string float_text(F value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    // Fixed notation with the shortest digits that read back to the same
    // value; a reader that sees no point would take the number as an integer.
    std::array<char, 400> buf{};
    const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed);
    std::string out(buf.data(), r.ptr);
    if (out.find('.') == std::string::npos) out += ".0";
    return out;
}

}  // namespace

std::string ron_float_text(double value) { return float_text(value); }

std::string ron_float_text(float value) { return float_text(value); }

}  // namespace quelt_core::codec
