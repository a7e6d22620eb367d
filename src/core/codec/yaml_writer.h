#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/codec/error.h"
#include "core/codec/record.h"
#include "core/codec/yaml_emitter.h"

namespace quelt_core::codec {

inline constexpr std::string_view yaml_nested_enum_write_text =
    "serializing nested enums in YAML is not supported yet";

// The YAML encoding of the Writer events (writer.h): records and maps are
// block mappings, lists and fixed-length values block sequences, an absent
// optional the plain null, a present one the value itself, a unit variant
// its name, a variant with content that content under the tag "!Name".
class YamlWriter {
public:
    static constexpr Encoding encoding = Encoding::yaml;

    void write_bool(bool v) { token(v ? "true" : "false"); }
    void write_uint(std::uint64_t v, unsigned) { token(std::to_string(v)); }
    void write_int(std::int64_t v, unsigned) { token(std::to_string(v)); }
    void write_f32(float v) { token(yaml_float_text(v)); }
    void write_f64(double v) { token(yaml_float_text(v)); }
    void write_str(std::string_view s);
    // Bytes are a sequence of their values.
    void write_bytes(const Bytes& bytes);

    void write_none() { token("null"); }
    void begin_some() {}
    void end_some() {}

    void begin_seq(std::size_t) { open(YamlOutNode::Kind::Sequence); }
    void seq_element() {}
    void end_seq() { close(); }

    void begin_tuple(std::size_t) { open(YamlOutNode::Kind::Sequence); }
    void tuple_element() {}
    void end_tuple() { close(); }

    void begin_map(std::size_t) { open(YamlOutNode::Kind::Mapping); }
    void map_key() {}
    void map_value() {}
    void end_map() { close(); }

    void begin_record(std::string_view, std::size_t) { open(YamlOutNode::Kind::Mapping); }
    void field(std::string_view key);
    void end_record() { close(); }

    void write_unit_variant(std::string_view type, std::size_t index, std::string_view name);
    void begin_newtype_variant(std::string_view type, std::size_t index, std::string_view name);
    void end_newtype_variant() {}
    void begin_tuple_variant(std::string_view type, std::size_t index, std::string_view name, std::size_t n);
    void end_tuple_variant() { close(); }
    void begin_struct_variant(std::string_view type, std::size_t index, std::string_view name, std::size_t n);
    void end_struct_variant() { close(); }

    void fail(EncodeError e) {
        if (!error_) error_ = std::move(e);
    }
    bool failed() const { return error_.has_value(); }
    const std::optional<EncodeError>& error() const { return error_; }

    // The document text; call after the value's last event.
    std::string finish() const;

private:
    std::optional<YamlOutNode> root_;
    std::optional<EncodeError> error_;
    std::vector<YamlOutNode*> open_;
    // The tag of a newtype variant waits for its content's node.
    std::string pending_tag_;

    YamlOutNode* add(YamlOutNode node);
    void token(std::string value);
    void open(YamlOutNode::Kind kind, std::string tag = {});
    void close();
    // A variant starting directly as a newtype's content cannot carry a tag
    // of its own.
    bool refuse_nested_variant();
};

}  // namespace quelt_core::codec
