// src/core/codec/json_reader.h
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <boost/container/small_vector.hpp>

#include "core/codec/error.h"
#include "core/codec/json_document.h"
#include "core/codec/reader.h"
#include "core/codec/record.h"
#include "core/util/decimal.h"

namespace quelt_core::codec {

// Reads venue frames and REST bodies into described wire records.
//
// - A record comes from an object (keys in any order, unknown keys
//   skipped, a repeated key refused) or from an array holding the fields
//   in declaration order, as venues send price levels.
// - A missing key or null reads as absent for std::optional: venues leave
//   fields out as often as they send null.
// - A decimal comes from a string or a number; a number keeps the digits it
//   was written with (0.1 is 0.1, 1.50 keeps its scale, 1e-8 is
//   0.00000001), never passing through a double.
// - Strings stay strings: a number where a text is expected is the
//   invalid-type error. A record that takes a number as text says so in
//   its own Codec<T>, through peek_kind().
// - Variants: a unit variant from its name as a string; a variant with
//   content from an object of one member, {"Name": content}. A type with
//   the `tag` rule reads from an object naming its variant in one member,
//   one with the `untagged` rule from whichever alternative reads first
//   (see record.h).
// - Map keys are JSON strings; integer and boolean keys are read from
//   their text.
// - Every error carries the line and column of the byte the reader had
//   reached: the last byte of a value it read (closing quote, last digit),
//   the opening bracket of an array or object it met where something else
//   was expected, the closing bracket of one that ended without a required
//   field or element.
class JsonReader {
public:
    static constexpr Encoding encoding = Encoding::json;

    // Reads the value at `node` of `doc`; the document must outlive the
    // reader.
    explicit JsonReader(const JsonDocument& doc, std::size_t node = 0);

    DecodeResult<ValueKind> peek_kind();
    DecodeResult<bool> read_bool();
    DecodeResult<std::uint64_t> read_u64(std::string_view exp);
    DecodeResult<std::int64_t> read_i64(std::string_view exp);
    DecodeResult<double> read_f64(std::string_view exp);
    DecodeResult<std::string> read_string();
    DecodeResult<std::string> read_decimal_text();
    // The decimal parsed in place from the string's or number's text.
    DecodeResult<util::Decimal> read_decimal();
    // The value's JSON text as it stands in the input (a reply's payload
    // kept for a later, typed read).
    DecodeResult<std::string_view> read_raw();
    DecodeResult<std::vector<std::uint8_t>> read_bytes();
    DecodeResult<void> skip_value();

    DecodeResult<bool> begin_option();
    DecodeResult<void> end_option() { return {}; }

    DecodeResult<std::optional<std::size_t>> begin_seq();
    DecodeResult<bool> seq_next();
    DecodeResult<void> begin_tuple(std::size_t n);
    DecodeResult<void> end_tuple(std::size_t n);

    DecodeResult<std::optional<std::size_t>> begin_map();
    DecodeResult<bool> map_next();
    DecodeResult<void> map_value();

    DecodeResult<void> begin_record(const RecordInfo& info);
    DecodeResult<FieldEvent> next_field(const RecordInfo& info);

    DecodeResult<std::size_t> begin_enum(const EnumInfo& info);
    DecodeResult<void> variant_content(const EnumInfo& info, std::size_t index);
    DecodeResult<void> end_variant(const EnumInfo& info, std::size_t index);

    // Where the reader stands, to come back to after a failed try.
    struct Checkpoint {
        std::size_t pos = 0;
        std::size_t closed = 0;
        std::size_t closed_at = 0;
        std::size_t frames = 0;
        std::size_t tagged = 0;
        bool key_pending = false;
    };
    Checkpoint checkpoint() const;
    void rewind(const Checkpoint& c);

    // The variant the object about to be read names in its member `tag`
    // (`other` for a name no variant has, when the type has one); nothing
    // is consumed.
    DecodeResult<std::size_t> begin_tagged(std::string_view tag, const EnumInfo& info,
                                           std::optional<std::size_t> other);

    // Stamps the position of the last thing read: a value or key, or the
    // end of the array or object just closed.
    DecodeError locate(DecodeError e) const;

    // The node the next read starts at, for a Codec<T> that wants to look
    // further than peek_kind().
    const JsonNode& current() const;

private:
    // An open array or object.
    struct Frame {
        enum class Kind : std::uint8_t { array, object, positional_record };
        Kind kind = Kind::array;
        std::uint32_t node = 0;       // the array's or object's own node
        std::uint32_t remaining = 0;  // elements or members not yet announced
        std::uint32_t total = 0;
        std::uint32_t index = 0;      // positional record: the next field
        // A tuple's too-long error names it: a plain tuple by its size, a
        // tuple variant by its enum and variant.
        const EnumInfo* variant_enum = nullptr;
        std::size_t variant = 0;
        std::size_t arity = 0;
    };

    const JsonNode* node() { return pos_ < nodes_.size() ? &nodes_[pos_] : nullptr; }
    // The slow halves of the inline reads below: errors, and decimals
    // written with an exponent.
    DecodeError tuple_type_error(const JsonNode& n, std::size_t arity) const;
    DecodeError tuple_length_error() const;
    DecodeResult<util::Decimal> read_decimal_slow();
    DecodeError record_type_error(const JsonNode& n, const RecordInfo& info) const;
    DecodeError record_length_error(const RecordInfo& info) const;
    // The error about the node at `index`, placed where reading it stopped:
    // the last byte of a scalar, the opening bracket of a container.
    DecodeError error_at(std::size_t index, DecodeError e) const;
    DecodeError invalid_type(const JsonNode& n, std::string_view expected) const;
    Found found(const JsonNode& n) const;
    DecodeError no_value() const;
    std::string_view take_key();
    void open(Frame f);
    void close();
    // Opens a record given as an object, or positionally as an array; false
    // for any other node.
    bool open_record(const JsonNode& n);
    std::string tuple_expectation(const Frame& f) const;

    const JsonDocument* doc_;
    std::span<const JsonNode> nodes_;
    std::size_t start_;
    std::size_t pos_;
    // The container whose end was the last thing read, while pos_ still
    // stands at `closed_at_`; otherwise the last thing read is node pos_ - 1.
    std::size_t closed_ = 0;
    std::size_t closed_at_ = static_cast<std::size_t>(-1);
    boost::container::small_vector<Frame, 8> frames_;
    // Whether each open variant came as {"Name": content} rather than "Name".
    boost::container::small_vector<bool, 8> tagged_;
    // map_next() announced a key: the next read takes the key's text.
    bool key_pending_ = false;
};

// The reads a depth frame makes per price level stay inline: a call per
// element and level would cost more than the work.

inline void JsonReader::open(Frame f) {
    f.node = static_cast<std::uint32_t>(pos_);
    frames_.push_back(f);
    ++pos_;
}

inline void JsonReader::close() {
    closed_ = frames_.back().node;
    closed_at_ = pos_;
    frames_.pop_back();
}

inline DecodeResult<bool> JsonReader::seq_next() {
    if (frames_.empty()) return std::unexpected(no_value());
    Frame& f = frames_.back();
    if (f.remaining == 0) {
        close();
        return false;
    }
    --f.remaining;
    return true;
}

inline DecodeResult<void> JsonReader::begin_tuple(std::size_t arity) {
    const JsonNode* n = node();
    if (!n) return std::unexpected(no_value());
    if (key_pending_ || n->kind != JsonKind::Array) return std::unexpected(tuple_type_error(*n, arity));
    open(Frame{.kind = Frame::Kind::array, .remaining = n->count, .total = n->count, .arity = arity});
    return {};
}

inline DecodeResult<void> JsonReader::end_tuple(std::size_t) {
    if (frames_.empty()) return std::unexpected(no_value());
    if (frames_.back().remaining != 0) return std::unexpected(tuple_length_error());
    close();
    return {};
}

inline bool JsonReader::open_record(const JsonNode& n) {
    if (n.kind == JsonKind::Object) {
        open(Frame{.kind = Frame::Kind::object, .remaining = n.count, .total = n.count});
        return true;
    }
    if (n.kind == JsonKind::Array) {
        open(Frame{.kind = Frame::Kind::positional_record, .remaining = n.count, .total = n.count});
        return true;
    }
    return false;
}

inline DecodeResult<void> JsonReader::begin_record(const RecordInfo& info) {
    const JsonNode* n = node();
    if (!n) return std::unexpected(no_value());
    if (!key_pending_ && open_record(*n)) return {};
    return std::unexpected(record_type_error(*n, info));
}

inline DecodeResult<FieldEvent> JsonReader::next_field(const RecordInfo& info) {
    if (frames_.empty()) return std::unexpected(no_value());
    Frame& f = frames_.back();
    if (f.kind == Frame::Kind::positional_record) {
        if (f.remaining == 0) {
            const auto present = f.total;
            close();
            return FieldEvent::end_of_list(present);
        }
        if (f.index >= info.size()) return std::unexpected(record_length_error(info));
        --f.remaining;
        return FieldEvent::field(f.index++);
    }
    if (f.remaining == 0) {
        close();
        return FieldEvent::end();
    }
    --f.remaining;
    const auto index = info.match(nodes_[pos_++].text);
    return index == info.unknown() ? FieldEvent::unknown_key() : FieldEvent::field(index);
}

inline DecodeResult<util::Decimal> JsonReader::read_decimal() {
    const JsonNode* n = node();
    if (n && !key_pending_ && n->kind == JsonKind::String) {
        if (auto d = util::Decimal::parse(n->text)) {
            ++pos_;
            return *d;
        }
    }
    return read_decimal_slow();
}

template <class T>
[[nodiscard]] DecodeResult<T> read_json(const JsonDocument& doc, std::size_t node = 0) {
    JsonReader r(doc, node);
    return read<T>(r);
}

// Parses `text` and reads it as a T.
template <class T>
[[nodiscard]] DecodeResult<T> from_json(std::string_view text,
                                        std::size_t max_depth = json_default_max_depth) {
    auto doc = JsonDocument::parse(text, max_depth);
    if (!doc) return std::unexpected(std::move(doc.error()));
    return read_json<T>(*doc);
}

// The plain decimal text of a JSON number: the digits as written, the
// exponent folded into the point ("1e-8" gives "0.00000001", "1.50"
// stays "1.50"); nullopt when the exponent is too large for any decimal.
[[nodiscard]] std::optional<std::string> json_number_plain_text(std::string_view number);

}  // namespace quelt_core::codec
