#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/codec/error.h"
#include "core/codec/record.h"
#include "core/codec/ron_printer.h"

namespace quelt_core::codec {

// The RON encoding of the Writer events (writer.h). Records are written as
// their parenthesised fields without the type name; Option as None or
// Some(..); variants as Name, Name(x), Name(a, b) or Name(field: x).
class RonWriter {
public:
    static constexpr Encoding encoding = Encoding::ron;

    explicit RonWriter(RonLayout layout) : printer_(layout) {}

    void write_bool(bool v) { printer_.boolean(v); }
    void write_uint(std::uint64_t v, unsigned bits);
    void write_int(std::int64_t v, unsigned bits);
    void write_f32(float v) { printer_.floating(v); }
    void write_f64(double v) { printer_.floating(v); }
    void write_str(std::string_view s) { printer_.string(s); }
    // Bytes are a list of their values: RON has no byte form every reader knows.
    void write_bytes(const Bytes& bytes);

    void write_none() { printer_.raw("None"); }
    void begin_some();
    void end_some() { printer_.close(); }

    void begin_seq(std::size_t) { printer_.open('['); }
    void seq_element() { printer_.item(); }
    void end_seq() { printer_.close(); }

    // Fixed-length values (pairs, arrays) are RON tuples, kept on one line.
    void begin_tuple(std::size_t) { printer_.open('(', true); }
    void tuple_element() { printer_.item(); }
    void end_tuple() { printer_.close(); }

    void begin_map(std::size_t) { printer_.open('{'); }
    void map_key() { printer_.item(); }
    void map_value() { printer_.colon(); }
    void end_map() { printer_.close(); }

    void begin_record(std::string_view type, std::size_t fields);
    void field(std::string_view key) { printer_.field(key); }
    void end_record() { printer_.close(); }

    void write_unit_variant(std::string_view type, std::size_t index, std::string_view name);
    void begin_newtype_variant(std::string_view type, std::size_t index, std::string_view name);
    void end_newtype_variant() { printer_.close(); }
    void begin_tuple_variant(std::string_view type, std::size_t index, std::string_view name, std::size_t n);
    void end_tuple_variant() { printer_.close(); }
    void begin_struct_variant(std::string_view type, std::size_t index, std::string_view name, std::size_t n);
    void end_struct_variant() { printer_.close(); }

    void fail(EncodeError e) {
        if (!error_) error_ = std::move(e);
    }
    bool failed() const { return error_.has_value(); }
    const std::optional<EncodeError>& error() const { return error_; }

    std::string take() { return printer_.take(); }

private:
    RonPrinter printer_;
    std::optional<EncodeError> error_;
};

}  // namespace quelt_core::codec
