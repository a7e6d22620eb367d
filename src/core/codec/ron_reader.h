#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/codec/error.h"
#include "core/codec/reader.h"
#include "core/codec/record.h"
#include "core/codec/ron_syntax.h"

namespace quelt_core::codec {

// The RON encoding of the Reader protocol (reader.h), over a parsed value.
// The nesting limit was enforced by the parser, so skipping costs nothing.
class RonReader {
public:
    static constexpr Encoding encoding = Encoding::ron;

    // Reads the document's value; `doc` must outlive the reader.
    explicit RonReader(const RonDocument& doc)
        : doc_(doc), current_(&doc.node(doc.root)), position_(current_->position) {}

    DecodeResult<ValueKind> peek_kind();
    DecodeResult<bool> read_bool();
    DecodeResult<std::uint64_t> read_u64(std::string_view expected);
    DecodeResult<std::int64_t> read_i64(std::string_view expected);
    DecodeResult<double> read_f64(std::string_view expected);
    DecodeResult<std::string> read_string();
    DecodeResult<std::vector<std::uint8_t>> read_bytes();
    DecodeResult<void> skip_value();

    DecodeResult<bool> begin_option();
    DecodeResult<void> end_option();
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

    DecodeError locate(DecodeError e) const;

private:
    enum class FrameKind : std::uint8_t { Sequence, Tuple, Map, Record, Option, Newtype };
    struct Frame {
        FrameKind kind;
        const RonNode* node;
        std::size_t next = 0;
        std::string expectation;  // Tuple: what a too-long one is told it should be
    };

    const RonDocument& doc_;
    const RonNode* current_;  // the value the next read consumes
    RonPosition position_;    // where an error raised now is reported
    std::vector<Frame> frames_;
    const RonNode* variant_ = nullptr;  // the node begin_enum matched

    DecodeResult<const RonNode*> take();
    // The next value, which must be of `kind`; any other is a type error
    // naming `expected`.
    DecodeResult<const RonNode*> take_of(RonKind kind, std::string_view expected);
    void push(FrameKind kind, const RonNode* node) { frames_.push_back(Frame{kind, node, 0, {}}); }
    void hand_out(const RonNode* node) {
        current_ = node;
        position_ = node->position;
    }
    DecodeError at(const RonNode& node, DecodeError e) const;
    DecodeError wrong_type(const RonNode& node, std::string_view expected) const;
    DecodeError out_of_range(const RonNode& node) const;
    DecodeResult<void> open_record_body(const RonNode& node, const RecordInfo& info);
};

// A parse failure in the shared error type (depth or malformed text).
DecodeError ron_syntax_decode_error(const RonSyntaxError& e);

}  // namespace quelt_core::codec
