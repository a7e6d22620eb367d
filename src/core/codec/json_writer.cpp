// src/core/codec/json_writer.cpp
#include "core/codec/json_writer.h"

#include <array>
#include <charconv>
#include <cmath>

#include "core/codec/utf8.h"

namespace quelt_core::codec {

namespace {

constexpr char hex_digits[] = "0123456789abcdef";

template <class N>
std::string number_text(N v) {
    std::array<char, 32> buf{};
    const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v);
    return std::string(buf.data(), r.ptr);
}

}  // namespace

void append_json_string(std::string& out, std::string_view s) {
    out += '"';
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out += hex_digits[c >> 4];
                    out += hex_digits[c & 0xF];
                } else {
                    out += ch;
                }
        }
    }
    out += '"';
}

void JsonWriter::fail(EncodeError e) {
    if (!error_) error_ = std::move(e);
}

EncodeResult<std::string> JsonWriter::finish() && {
    if (error_) return std::unexpected(std::move(*error_));
    return std::move(out_);
}

bool JsonWriter::key_due() {
    if (!key_pending_) return false;
    fail(EncodeError{"JSON object keys must be strings, numbers or unit variants"});
    return true;
}

void JsonWriter::separate() {
    if (comma_.empty()) return;
    if (comma_.back()) out_ += ',';
    comma_.back() = true;
}

bool JsonWriter::begin_value(char open) {
    if (failed() || key_due()) return false;
    out_ += open;
    comma_.push_back(false);
    return true;
}

void JsonWriter::close(char c) {
    if (failed()) return;
    if (!comma_.empty()) comma_.pop_back();
    out_ += c;
}

void JsonWriter::write_key_text(std::string_view text) {
    key_pending_ = false;
    append_json_string(out_, text);
}

void JsonWriter::write_bool(bool v) {
    if (failed()) return;
    if (key_pending_) return write_key_text(v ? "true" : "false");
    out_ += v ? "true" : "false";
}

void JsonWriter::write_uint(std::uint64_t v, unsigned) {
    if (failed()) return;
    if (key_pending_) return write_key_text(number_text(v));
    out_ += number_text(v);
}

void JsonWriter::write_int(std::int64_t v, unsigned) {
    if (failed()) return;
    if (key_pending_) return write_key_text(number_text(v));
    out_ += number_text(v);
}

void JsonWriter::write_f32(float v) {
    if (failed() || key_due()) return;
    if (!std::isfinite(v)) return fail(EncodeError{"JSON cannot hold NaN or infinity"});
    out_ += number_text(v);
}

void JsonWriter::write_f64(double v) {
    if (failed() || key_due()) return;
    if (!std::isfinite(v)) return fail(EncodeError{"JSON cannot hold NaN or infinity"});
    out_ += number_text(v);
}

void JsonWriter::write_str(std::string_view s) {
    if (failed()) return;
    // JSON text is UTF-8; a venue (and our own reader) refuses anything else.
    if (!is_valid_utf8(s)) return fail(EncodeError{"JSON strings must be valid UTF-8"});
    if (key_pending_) return write_key_text(s);
    append_json_string(out_, s);
}

void JsonWriter::write_decimal(const util::Decimal& d) {
    if (failed()) return;
    if (key_pending_) return write_key_text(d.to_string());
    append_json_string(out_, d.to_string());
}

void JsonWriter::write_bytes(const Bytes& b) {
    if (!begin_value('[')) return;
    for (const auto byte : b.data) {
        separate();
        out_ += number_text(static_cast<unsigned>(byte));
    }
    close(']');
}

void JsonWriter::write_raw(std::string_view json) {
    if (failed() || key_due()) return;
    out_ += json;
}

void JsonWriter::write_none() {
    if (failed() || key_due()) return;
    out_ += "null";
}

void JsonWriter::begin_seq(std::size_t) { begin_value('['); }
void JsonWriter::seq_element() {
    if (!failed()) separate();
}
void JsonWriter::end_seq() { close(']'); }

void JsonWriter::begin_map(std::size_t) { begin_value('{'); }
void JsonWriter::map_key() {
    if (failed()) return;
    separate();
    key_pending_ = true;
}
void JsonWriter::map_value() {
    if (failed()) return;
    if (key_due()) return;
    out_ += ':';
}
void JsonWriter::end_map() { close('}'); }

void JsonWriter::begin_record(std::string_view, std::size_t) { begin_value('{'); }
void JsonWriter::field(std::string_view key) {
    if (failed()) return;
    separate();
    append_json_string(out_, key);
    out_ += ':';
}
void JsonWriter::end_record() { close('}'); }

void JsonWriter::write_unit_variant(std::string_view, std::size_t, std::string_view name) {
    if (failed()) return;
    if (key_pending_) return write_key_text(name);
    append_json_string(out_, name);
}

void JsonWriter::begin_newtype_variant(std::string_view, std::size_t, std::string_view name) {
    if (failed() || key_due()) return;
    out_ += '{';
    append_json_string(out_, name);
    out_ += ':';
}
void JsonWriter::end_newtype_variant() {
    if (!failed()) out_ += '}';
}

void JsonWriter::begin_tuple_variant(std::string_view, std::size_t, std::string_view name,
                                     std::size_t) {
    if (failed() || key_due()) return;
    out_ += '{';
    append_json_string(out_, name);
    out_ += ":[";
    comma_.push_back(false);
}
void JsonWriter::end_tuple_variant() {
    close(']');
    if (!failed()) out_ += '}';
}

void JsonWriter::begin_struct_variant(std::string_view, std::size_t, std::string_view name,
                                      std::size_t) {
    if (failed() || key_due()) return;
    out_ += '{';
    append_json_string(out_, name);
    out_ += ":{";
    comma_.push_back(false);
}
void JsonWriter::end_struct_variant() {
    close('}');
    if (!failed()) out_ += '}';
}

}  // namespace quelt_core::codec
