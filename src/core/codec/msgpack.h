// src/core/codec/msgpack.h
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/codec/error.h"
#include "core/codec/reader.h"
#include "core/codec/record.h"
#include "core/codec/writer.h"

namespace quelt_core::codec {

// Records are written either keyed (a map of field name to value, the form
// of the program's own files, readable by anyone) or compact (an array of
// the values in declaration order).
enum class MsgpackRecordForm { map, array };

struct MsgpackOptions {
    MsgpackRecordForm record_form = MsgpackRecordForm::map;
};

// Nested arrays and maps a reader follows before it gives up, skipped values
// included: deep input must not exhaust the stack.
inline constexpr std::size_t msgpack_depth_limit = 1024;

// Appends MessagePack with the shortest header for every value.
class MsgpackWriter {
public:
    static constexpr Encoding encoding = Encoding::msgpack;

    explicit MsgpackWriter(MsgpackOptions options = {}) : options_(options) {}

    void write_bool(bool v);
    void write_uint(std::uint64_t v, unsigned bits);
    void write_int(std::int64_t v, unsigned bits);
    void write_f32(float v);
    void write_f64(double v);
    void write_str(std::string_view s);
    void write_bytes(const Bytes& b);
    void write_none();
    void begin_some() {}
    void end_some() {}
    void begin_seq(std::size_t n) { array_header(n); }
    void seq_element() {}
    void end_seq() {}
    void begin_tuple(std::size_t n) { array_header(n); }
    void tuple_element() {}
    void end_tuple() {}
    void begin_map(std::size_t n) { map_header(n); }
    void map_key() {}
    void map_value() {}
    void end_map() {}
    void begin_record(std::string_view type, std::size_t fields);
    void field(std::string_view key);
    void end_record() {}
    void write_unit_variant(std::string_view type, std::size_t index, std::string_view name);
    void begin_newtype_variant(std::string_view type, std::size_t index, std::string_view name);
    void end_newtype_variant() {}
    void begin_tuple_variant(std::string_view type, std::size_t index, std::string_view name, std::size_t n);
    void end_tuple_variant() {}
    void begin_struct_variant(std::string_view type, std::size_t index, std::string_view name,
                              std::size_t fields);
    void end_struct_variant() {}
    // The array form has no keys: an absent field is written as nil.
    bool positional_records() const { return options_.record_form == MsgpackRecordForm::array; }

    void fail(EncodeError e) {
        if (!error_) error_ = std::move(e);
    }
    bool failed() const { return error_.has_value(); }
    const std::optional<EncodeError>& error() const { return error_; }

    std::vector<std::uint8_t>& bytes() { return out_; }

private:
    void array_header(std::size_t n);
    void map_header(std::size_t n);
    void put(std::uint8_t b) { out_.push_back(b); }
    void put_be(std::uint64_t v, unsigned bytes);
    bool fits_u32(std::size_t n, std::string_view what);
    struct LengthMarkers;
    // A length-prefixed header in its shortest form; false, with the writer
    // failed, when the length does not fit 32 bits.
    bool length_header(std::size_t n, std::string_view what, const LengthMarkers& markers);

    MsgpackOptions options_;
    std::vector<std::uint8_t> out_;
    std::optional<EncodeError> error_;
};

// Pulls values out of a MessagePack buffer for the generic reader. Every
// length header is checked against the bytes that remain before anything is
// reserved or skipped, so a header claiming billions of elements fails at
// once.
class MsgpackReader {
public:
    static constexpr Encoding encoding = Encoding::msgpack;

    explicit MsgpackReader(std::span<const std::uint8_t> input) : in_(input) {}

    DecodeResult<ValueKind> peek_kind();
    DecodeResult<bool> read_bool();
    DecodeResult<std::uint64_t> read_u64(std::string_view expected);
    DecodeResult<std::int64_t> read_i64(std::string_view expected);
    DecodeResult<double> read_f64(std::string_view expected);
    DecodeResult<std::string> read_string();
    DecodeResult<std::vector<std::uint8_t>> read_bytes();
    // A decimal is stored as its text; an integer or a floating-point number
    // is taken too and turned into its shortest text.
    DecodeResult<std::string> read_decimal_text();
    DecodeResult<void> skip_value();

    DecodeResult<bool> begin_option();
    DecodeResult<void> end_option() { return {}; }
    DecodeResult<std::optional<std::size_t>> begin_seq();
    DecodeResult<bool> seq_next();
    DecodeResult<void> begin_tuple(std::size_t n);
    DecodeResult<void> end_tuple(std::size_t n);
    DecodeResult<std::optional<std::size_t>> begin_map();
    DecodeResult<bool> map_next();
    DecodeResult<void> map_value() { return {}; }
    DecodeResult<void> begin_record(const RecordInfo& info);
    DecodeResult<FieldEvent> next_field(const RecordInfo& info);
    DecodeResult<std::size_t> begin_enum(const EnumInfo& info);
    DecodeResult<void> variant_content(const EnumInfo& info, std::size_t index);
    DecodeResult<void> end_variant(const EnumInfo& info, std::size_t index);

    DecodeError locate(DecodeError e) const {
        e.encoding = encoding;
        return e;
    }

    // Bytes not yet read.
    std::size_t remaining() const { return in_.size() - pos_; }

    // One decoded header; the payload (text, bytes, elements) follows it.
    struct Header {
        enum class Family { nil, boolean, uint, sint, f32, f64, str, bin, array, map, ext };
        Family family = Family::nil;
        std::uint64_t count = 0;  // uint value, or payload length / element count
        std::int64_t sint = 0;
        double real = 0;
        std::size_t size = 0;     // bytes of the header itself
    };

private:
    struct Frame {
        enum class Kind : std::uint8_t { seq, tuple, map, record_map, record_array, variant, bare_variant };
        Kind kind;
        bool counted;          // takes a level of the nesting budget
        std::uint64_t remaining;
        std::uint64_t total;
        std::uint64_t index;
    };

    DecodeResult<Header> peek_header() const;
    DecodeResult<Header> take_header();
    // The header of a value that must be of `family`; any other value is a
    // type error naming `expected`, and is left unread.
    DecodeResult<Header> take_header_of(Header::Family family, std::string_view expected);
    // Counts down the innermost open array or map, closing it at its end.
    DecodeResult<bool> next_in_frame(std::string_view none_open);
    DecodeResult<std::string_view> take_payload(std::uint64_t length);
    DecodeResult<void> push(Frame::Kind kind, std::uint64_t count, bool counted = true);
    void pop();
    DecodeResult<Found> describe(const Header& h) const;
    DecodeError type_error(const Header& h, std::string_view expected) const;
    DecodeResult<std::size_t> variant_by_name(const EnumInfo& info, std::string_view name) const;
    DecodeResult<std::size_t> variant_by_header(const EnumInfo& info);
    DecodeResult<void> open_record(const RecordInfo& info);

    std::span<const std::uint8_t> in_;
    std::size_t pos_ = 0;
    std::size_t depth_ = 0;
    std::vector<Frame> frames_;
    bool variant_has_content_ = false;
};

template <class T>
[[nodiscard]] EncodeResult<std::vector<std::uint8_t>> to_msgpack(const T& value, MsgpackOptions options = {}) {
    MsgpackWriter w(options);
    write(w, value);
    if (w.error()) return std::unexpected(*w.error());
    return std::move(w.bytes());
}

template <class T>
[[nodiscard]] DecodeResult<T> from_msgpack(std::span<const std::uint8_t> bytes) {
    MsgpackReader r(bytes);
    return read<T>(r);
}

template <class T>
[[nodiscard]] DecodeResult<T> from_msgpack(std::string_view bytes) {
    return from_msgpack<T>(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace quelt_core::codec
