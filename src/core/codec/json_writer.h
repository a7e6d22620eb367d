// src/core/codec/json_writer.h
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/codec/error.h"
#include "core/codec/record.h"
#include "core/codec/writer.h"
#include "core/util/decimal.h"

namespace quelt_core::codec {

// Compact JSON text for venue requests: no blanks, records as objects with
// their keys in declaration order, decimals as strings (a venue must get
// the exact digits, never a double), variants externally tagged
// ("Name", {"Name":value}, {"Name":[a,b]}, {"Name":{...}}).
//
// Map keys must become JSON strings: texts and unit variants as they are,
// integers and booleans as their text; any other key fails the writer.
class JsonWriter {
public:
    static constexpr Encoding encoding = Encoding::json;

    void write_bool(bool v);
    void write_uint(std::uint64_t v, unsigned bits);
    void write_int(std::int64_t v, unsigned bits);
    void write_f32(float v);
    void write_f64(double v);
    void write_str(std::string_view s);
    void write_decimal(const util::Decimal& d);
    void write_bytes(const Bytes& b);
    // JSON text written as it is, trusted to be one whole value.
    void write_raw(std::string_view json);

    void write_none();
    void begin_some() {}
    void end_some() {}

    void begin_seq(std::size_t n);
    void seq_element();
    void end_seq();
    void begin_tuple(std::size_t n) { begin_seq(n); }
    void tuple_element() { seq_element(); }
    void end_tuple() { end_seq(); }

    void begin_map(std::size_t n);
    void map_key();
    void map_value();
    void end_map();

    void begin_record(std::string_view type, std::size_t n);
    void field(std::string_view key);
    void end_record();

    void write_unit_variant(std::string_view type, std::size_t index, std::string_view name);
    void begin_newtype_variant(std::string_view type, std::size_t index, std::string_view name);
    void end_newtype_variant();
    void begin_tuple_variant(std::string_view type, std::size_t index, std::string_view name,
                             std::size_t n);
    void end_tuple_variant();
    void begin_struct_variant(std::string_view type, std::size_t index, std::string_view name,
                              std::size_t n);
    void end_struct_variant();

    void fail(EncodeError e);
    bool failed() const { return error_.has_value(); }

    // The text written so far, or the first failure.
    [[nodiscard]] EncodeResult<std::string> finish() &&;

private:
    // Opens a container in value position; false when a map key is due.
    bool begin_value(char open);
    bool key_due();
    void separate();
    void close(char c);
    void write_key_text(std::string_view text);

    std::string out_;
    // One flag per open container: whether the next element needs a comma.
    std::vector<bool> comma_;
    bool key_pending_ = false;
    std::optional<EncodeError> error_;
};

// `value` as compact JSON text.
template <class T>
[[nodiscard]] EncodeResult<std::string> to_json(const T& value) {
    JsonWriter w;
    write(w, value);
    return std::move(w).finish();
}

// Appends `s` to `out` as a JSON string literal, quotes included.
void append_json_string(std::string& out, std::string_view s);

}  // namespace quelt_core::codec
