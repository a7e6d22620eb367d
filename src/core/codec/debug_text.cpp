// src/core/codec/debug_text.cpp
#include "core/codec/debug_text.h"

#include <array>
#include <charconv>
#include <cmath>

#include "core/codec/ron_printer.h"
#include "core/codec/utf8.h"

namespace quelt_core::codec {

namespace {

// Shortest text that reads back as the same number. Whole numbers keep a
// ".0" so they do not pass for integers; very large and very small ones
// take the exponent form ("1e-7", "1.5e16").
template <class F>
std::string float_text(F v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    if (v == 0) return std::signbit(v) ? "-0.0" : "0.0";
    std::array<char, 64> buf{};
    const F magnitude = std::fabs(v);
    if (magnitude >= F(1e16) || magnitude < F(1e-4)) {
        const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::scientific);
        const std::string_view s(buf.data(), static_cast<std::size_t>(r.ptr - buf.data()));
        const auto e = s.find('e');
        std::string out(s.substr(0, e));
        out += 'e';
        auto exponent = s.substr(e + 1);
        if (exponent.starts_with('-')) {
            out += '-';
            exponent.remove_prefix(1);
        } else if (exponent.starts_with('+')) {
            exponent.remove_prefix(1);
        }
        while (exponent.size() > 1 && exponent.front() == '0') exponent.remove_prefix(1);
        out += exponent;
        return out;
    }
    const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::fixed);
    std::string out(buf.data(), r.ptr);
    if (out.find('.') == std::string::npos) out += ".0";
    return out;
}

}  // namespace

void append_debug_string(std::string& out, std::string_view s) {
    out += '"';
    // A text that is not UTF-8 still prints; the broken bytes show as U+FFFD.
    if (is_valid_utf8(s))
        append_ron_escaped(out, s);
    else
        append_ron_escaped(out, lossy_utf8(s));
    out += '"';
}

void DebugWriter::newline() {
    out_ += '\n';
    out_.append(depth_ * 4, ' ');
}

void DebugWriter::open(Shape shape, std::string_view name, std::size_t n) {
    out_ += name;
    const bool empty = n == 0;
    switch (shape) {
        case Shape::record:
            if (!empty) out_ += " {";
            break;
        case Shape::named_tuple:
            if (!empty) out_ += '(';
            break;
        case Shape::tuple: out_ += '('; break;
        case Shape::list: out_ += '['; break;
        case Shape::map: out_ += '{'; break;
    }
    frames_.push_back(Frame{shape, empty, n});
    if (!empty) ++depth_;
}

void DebugWriter::element() {
    if (frames_.empty()) return;
    Frame& f = frames_.back();
    const bool first = f.first;
    f.first = false;
    if (!first) out_ += ',';
    if (alternate_)
        newline();
    else if (!first || f.shape == Shape::record)
        out_ += ' ';
}

void DebugWriter::close() {
    if (frames_.empty()) return;
    const Frame f = frames_.back();
    frames_.pop_back();
    const char closer = [&] {
        switch (f.shape) {
            case Shape::record: return '}';
            case Shape::named_tuple:
            case Shape::tuple: return ')';
            case Shape::list: return ']';
            case Shape::map: return '}';
        }
        return ')';
    }();
    if (f.empty) {
        if (f.shape != Shape::record && f.shape != Shape::named_tuple) out_ += closer;
        return;
    }
    --depth_;
    if (alternate_) {
        out_ += ',';
        newline();
    } else if (f.shape == Shape::record) {
        out_ += ' ';
    } else if (f.shape == Shape::tuple && f.count == 1) {
        // A lone element in parentheses would read as a grouping.
        out_ += ',';
    }
    out_ += closer;
}

void DebugWriter::write_bool(bool v) { out_ += v ? "true" : "false"; }
void DebugWriter::write_uint(std::uint64_t v, unsigned) { out_ += std::to_string(v); }
void DebugWriter::write_int(std::int64_t v, unsigned) { out_ += std::to_string(v); }
void DebugWriter::write_f32(float v) { out_ += float_text(v); }
void DebugWriter::write_f64(double v) { out_ += float_text(v); }
void DebugWriter::write_str(std::string_view s) { append_debug_string(out_, s); }
void DebugWriter::write_decimal(const util::Decimal& d) { out_ += d.to_string(); }
void DebugWriter::write_secret() { out_ += "***"; }

void DebugWriter::write_bytes(const Bytes& b) {
    begin_seq(b.data.size());
    for (const auto byte : b.data) {
        seq_element();
        write_uint(byte, 8);
    }
    end_seq();
}

void DebugWriter::write_verbatim(std::string_view text) {
    if (!alternate_ || depth_ == 0) {
        out_ += text;
        return;
    }
    for (const char c : text) {
        if (c == '\n')
            newline();
        else
            out_ += c;
    }
}

void DebugWriter::fail(EncodeError e) { out_ += e.message; }

void DebugWriter::write_none() { out_ += "None"; }
void DebugWriter::begin_some() {
    open(Shape::named_tuple, "Some", 1);
    element();
}
void DebugWriter::end_some() { close(); }

void DebugWriter::begin_seq(std::size_t n) { open(Shape::list, {}, n); }
void DebugWriter::seq_element() { element(); }
void DebugWriter::end_seq() { close(); }
void DebugWriter::begin_tuple(std::size_t n) { open(Shape::tuple, {}, n); }
void DebugWriter::tuple_element() { element(); }
void DebugWriter::end_tuple() { close(); }

void DebugWriter::begin_map(std::size_t n) { open(Shape::map, {}, n); }
void DebugWriter::map_key() { element(); }
void DebugWriter::map_value() { out_ += ": "; }
void DebugWriter::end_map() { close(); }

void DebugWriter::begin_record(std::string_view type, std::size_t n) { open(Shape::record, type, n); }
void DebugWriter::field(std::string_view key) {
    element();
    out_ += key;
    out_ += ": ";
}
void DebugWriter::end_record() { close(); }

void DebugWriter::write_unit_variant(std::string_view, std::size_t, std::string_view name) { out_ += name; }

void DebugWriter::begin_newtype_variant(std::string_view, std::size_t, std::string_view name) {
    open(Shape::named_tuple, name, 1);
    element();
}
void DebugWriter::end_newtype_variant() { close(); }

void DebugWriter::begin_tuple_variant(std::string_view, std::size_t, std::string_view name, std::size_t n) {
    open(Shape::named_tuple, name, n);
}
void DebugWriter::end_tuple_variant() { close(); }

void DebugWriter::begin_struct_variant(std::string_view, std::size_t, std::string_view name, std::size_t n) {
    open(Shape::record, name, n);
}
void DebugWriter::end_struct_variant() { close(); }

}  // namespace quelt_core::codec
