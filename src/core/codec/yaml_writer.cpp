#include "core/codec/yaml_writer.h"

#include <utility>

namespace quelt_core::codec {

YamlOutNode* YamlWriter::add(YamlOutNode node) {
    if (!pending_tag_.empty()) node.tag = std::exchange(pending_tag_, {});
    if (open_.empty()) {
        root_ = std::move(node);
        return &*root_;
    }
    // Only the innermost open node grows, so the pointers to the open nodes
    // above it stay valid.
    auto& items = open_.back()->items;
    items.push_back(std::move(node));
    return &items.back();
}

void YamlWriter::token(std::string value) {
    add(YamlOutNode{.kind = YamlOutNode::Kind::Token, .value = std::move(value)});
}

void YamlWriter::write_str(std::string_view s) {
    add(YamlOutNode{.kind = YamlOutNode::Kind::Text, .value = std::string(s)});
}

void YamlWriter::write_bytes(const Bytes& bytes) {
    open(YamlOutNode::Kind::Sequence);
    for (const std::uint8_t b : bytes.data) token(std::to_string(b));
    close();
}

void YamlWriter::open(YamlOutNode::Kind kind, std::string tag) {
    YamlOutNode* node = add(YamlOutNode{.kind = kind});
    if (!tag.empty()) node->tag = std::move(tag);
    open_.push_back(node);
}

void YamlWriter::close() {
    if (!open_.empty()) open_.pop_back();
}

void YamlWriter::field(std::string_view key) {
    add(YamlOutNode{.kind = YamlOutNode::Kind::Text, .value = std::string(key)});
}

bool YamlWriter::refuse_nested_variant() {
    if (pending_tag_.empty()) return false;
    fail(EncodeError{std::string(yaml_nested_enum_write_text)});
    return true;
}

void YamlWriter::write_unit_variant(std::string_view, std::size_t, std::string_view name) {
    if (refuse_nested_variant()) return;
    write_str(name);
}

void YamlWriter::begin_newtype_variant(std::string_view, std::size_t, std::string_view name) {
    if (refuse_nested_variant()) return;
    pending_tag_ = "!" + std::string(name);
}

void YamlWriter::begin_tuple_variant(std::string_view, std::size_t, std::string_view name, std::size_t) {
    if (refuse_nested_variant()) return;
    open(YamlOutNode::Kind::Sequence, "!" + std::string(name));
}

void YamlWriter::begin_struct_variant(std::string_view, std::size_t, std::string_view name, std::size_t) {
    if (refuse_nested_variant()) return;
    open(YamlOutNode::Kind::Mapping, "!" + std::string(name));
}

std::string YamlWriter::finish() const {
    if (!root_) return "null\n";
    return print_yaml(*root_);
}

}  // namespace quelt_core::codec
