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
#include "core/codec/yaml_tree.h"

namespace quelt_core::codec {

inline constexpr std::string_view yaml_tag_expectation = "a YAML tag starting with '!'";
inline constexpr std::string_view yaml_repetition_limit_text = "repetition limit exceeded";

// The YAML encoding of the Reader protocol (reader.h), over a parsed
// document. Aliases are followed where they stand; the nesting limit holds
// along them, and the number of values handed out is bounded by a multiple
// of the document's size, so a text whose aliases expand exponentially
// fails instead of running for ever.
class YamlReader {
public:
    static constexpr Encoding encoding = Encoding::yaml;

    explicit YamlReader(const YamlDocument& doc);
    // Reads the value at `start`, a node of `doc`: for a record whose own
    // rules take values out of an already parsed tree.
    YamlReader(const YamlDocument& doc, std::uint32_t start) : YamlReader(doc) {
        current_ = start;
        mark_ = doc.nodes[start].mark;
    }

    // The parsed tree, and the node the next read consumes (none when no
    // value is pending): lets such a record look at a value before it is
    // read or skipped.
    const YamlDocument& document() const { return doc_; }
    std::optional<std::uint32_t> pending_node() const { return current_; }

    DecodeResult<ValueKind> peek_kind();
    DecodeResult<bool> read_bool();
    DecodeResult<std::uint64_t> read_u64(std::string_view expected);
    DecodeResult<std::int64_t> read_i64(std::string_view expected);
    DecodeResult<double> read_f64(std::string_view expected);
    DecodeResult<std::string> read_string();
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

    DecodeError locate(DecodeError e) const;

private:
    struct Frame {
        std::uint32_t node;
        std::size_t next = 0;
        std::string expectation;  // tuples: what a too-long one is told it should be
    };
    // The content of a newtype variant being read: an enumeration read
    // from this very node would need a second tag on it.
    struct NewtypeContent {
        std::uint32_t node;
        std::string type;
        std::string variant;
    };

    const YamlDocument& doc_;
    std::optional<std::uint32_t> current_;
    YamlMark mark_;
    std::vector<Frame> frames_;
    std::vector<NewtypeContent> newtype_;
    std::uint32_t variant_node_ = 0;
    bool variant_tagged_ = false;
    std::size_t visits_ = 0;
    std::size_t visit_budget_;

    YamlNode node(std::uint32_t i) const { return doc_.node(i); }
    DecodeResult<std::uint32_t> take();
    DecodeResult<void> hand_out(std::uint32_t i);
    DecodeResult<void> push(std::uint32_t i, std::string expectation = {});
    void pop() { frames_.pop_back(); }
    DecodeError at(std::uint32_t i, DecodeError e) const;
};

// A parse failure in the shared error type.
DecodeError yaml_syntax_decode_error(const YamlSyntaxError& e);

}  // namespace quelt_core::codec
