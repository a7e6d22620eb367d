#include "core/codec/ron_reader.h"

#include <limits>
#include <utility>

namespace quelt_core::codec {

namespace {

constexpr std::uint64_t i64_max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

Position to_position(RonPosition p) { return Position{p.line, p.column}; }

bool named(const RonNode& n) { return n.is_group() && n.text_size != 0; }

std::int64_t negated(std::uint64_t magnitude) {
    // -2^63 has no positive counterpart in i64.
    return magnitude == i64_max + 1 ? std::numeric_limits<std::int64_t>::min()
                                    : -static_cast<std::int64_t>(magnitude);
}

Found found_of(const RonDocument& doc, const RonNode& n) {
    const std::string_view text = doc.text_of(n);
    switch (n.kind) {
        case RonKind::Unit: return Found::of(Found::Kind::unit);
        case RonKind::Bool: return Found::boolean(n.bool_value);
        case RonKind::Integer: {
            const auto v = ron_integer_value(text);
            if (v && !v->negative) return Found::unsigned_integer(v->magnitude);
            if (v && v->magnitude <= i64_max + 1) return Found::signed_integer(negated(v->magnitude));
            return Found::other("the integer `" + std::string(text) + "`");
        }
        case RonKind::Float: {
            const auto v = ron_float_value(n.kind, text);
            return v ? Found::floating(*v) : Found::other("the number `" + std::string(text) + "`");
        }
        case RonKind::String: return Found::string(std::string(text));
        case RonKind::Char: return Found::other("the char '" + std::string(text) + "'");
        case RonKind::Identifier:
            if (text == "None") return Found::of(Found::Kind::option);
            return Found::of(Found::Kind::unit_variant);
        case RonKind::Tuple:
            if (text.empty()) return Found::other("a tuple");
            if (text == "Some" && doc.size(n) == 1) return Found::of(Found::Kind::option);
            return Found::of(doc.size(n) == 1 ? Found::Kind::newtype_variant : Found::Kind::tuple_variant);
        case RonKind::Struct:
            return text.empty() ? Found::other("a struct") : Found::of(Found::Kind::struct_variant);
        case RonKind::List: return Found::of(Found::Kind::sequence);
        case RonKind::Map: return Found::of(Found::Kind::map);
    }
    return Found::other("a value");
}

}  // namespace

DecodeError ron_syntax_decode_error(const RonSyntaxError& e) {
    DecodeError out = e.depth ? DecodeError::depth_exceeded() : DecodeError::syntax(e.message);
    out.encoding = Encoding::ron;
    out.position = to_position(e.position);
    return out;
}

DecodeError RonReader::locate(DecodeError e) const {
    e.encoding = Encoding::ron;
    e.position = to_position(position_);
    return e;
}

DecodeError RonReader::at(const RonNode& node, DecodeError e) const {
    e.encoding = Encoding::ron;
    e.position = to_position(node.position);
    return e;
}

DecodeError RonReader::wrong_type(const RonNode& node, std::string_view expected) const {
    return at(node, DecodeError::invalid_type(found_of(doc_, node), expected));
}

DecodeError RonReader::out_of_range(const RonNode& node) const {
    return at(node, DecodeError::syntax("Integer is out of range"));
}

DecodeResult<const RonNode*> RonReader::take() {
    if (current_ == nullptr) return std::unexpected(locate(DecodeError::syntax("Unexpected end of RON")));
    const RonNode* n = std::exchange(current_, nullptr);
    position_ = n->position;
    return n;
}

DecodeResult<ValueKind> RonReader::peek_kind() {
    if (current_ == nullptr) return ValueKind::other;
    const RonNode& n = *current_;
    switch (n.kind) {
        case RonKind::Bool: return ValueKind::boolean;
        case RonKind::Integer: return ValueKind::integer;
        case RonKind::Float: return ValueKind::floating;
        case RonKind::String:
        case RonKind::Char: return ValueKind::string;
        case RonKind::List: return ValueKind::sequence;
        case RonKind::Map: return ValueKind::map;
        case RonKind::Identifier:
            if (doc_.text_of(n) == "None") return ValueKind::none;
            if (doc_.text_of(n) == "inf" || doc_.text_of(n) == "NaN") return ValueKind::floating;
            return ValueKind::variant;
        case RonKind::Tuple:
        case RonKind::Struct:
            if (n.text_size == 0) return n.kind == RonKind::Tuple ? ValueKind::sequence : ValueKind::map;
            return ValueKind::variant;
        case RonKind::Unit: return ValueKind::other;
    }
    return ValueKind::other;
}

DecodeResult<const RonNode*> RonReader::take_of(RonKind kind, std::string_view expected) {
    auto n = take();
    if (n && (*n)->kind != kind) return std::unexpected(wrong_type(**n, expected));
    return n;
}

DecodeResult<bool> RonReader::read_bool() {
    auto n = take_of(RonKind::Bool, expect::boolean);
    if (!n) return std::unexpected(std::move(n.error()));
    return (*n)->bool_value;
}

DecodeResult<std::uint64_t> RonReader::read_u64(std::string_view expected) {
    auto n = take_of(RonKind::Integer, expected);
    if (!n) return std::unexpected(std::move(n.error()));
    const RonNode& node = **n;
    const auto v = ron_integer_value(doc_.text_of(node));
    if (!v) return std::unexpected(at(node, DecodeError::syntax(v.error())));
    if (v->negative && v->magnitude != 0) {
        if (v->magnitude > i64_max + 1) return std::unexpected(out_of_range(node));
        const Found found = Found::signed_integer(negated(v->magnitude));
        return std::unexpected(at(node, DecodeError::invalid_value(found, expected)));
    }
    return v->magnitude;
}

DecodeResult<std::int64_t> RonReader::read_i64(std::string_view expected) {
    auto n = take_of(RonKind::Integer, expected);
    if (!n) return std::unexpected(std::move(n.error()));
    const RonNode& node = **n;
    const auto v = ron_integer_value(doc_.text_of(node));
    if (!v) return std::unexpected(at(node, DecodeError::syntax(v.error())));
    if (!v->negative) {
        if (v->magnitude > i64_max)
            return std::unexpected(
                at(node, DecodeError::invalid_value(Found::unsigned_integer(v->magnitude), expected)));
        return static_cast<std::int64_t>(v->magnitude);
    }
    if (v->magnitude > i64_max + 1) return std::unexpected(out_of_range(node));
    return negated(v->magnitude);
}

DecodeResult<double> RonReader::read_f64(std::string_view expected) {
    auto n = take();
    if (!n) return std::unexpected(std::move(n.error()));
    const RonNode& node = **n;
    const std::string_view text = doc_.text_of(node);
    const bool number = node.kind == RonKind::Integer || node.kind == RonKind::Float ||
                        (node.kind == RonKind::Identifier && (text == "inf" || text == "NaN"));
    if (!number) return std::unexpected(wrong_type(node, expected));
    const auto v = ron_float_value(node.kind, doc_.text_of(node));
    if (!v) return std::unexpected(at(node, DecodeError::syntax(v.error())));
    return *v;
}

DecodeResult<std::string> RonReader::read_string() {
    auto n = take();
    if (!n) return std::unexpected(std::move(n.error()));
    const RonNode& node = **n;
    if (node.kind != RonKind::String && node.kind != RonKind::Char)
        return std::unexpected(wrong_type(node, expect::string));
    return std::string(doc_.text_of(node));
}

DecodeResult<std::vector<std::uint8_t>> RonReader::read_bytes() {
    auto n = take_of(RonKind::List, expect::bytes);
    if (!n) return std::unexpected(std::move(n.error()));
    const RonNode& node = **n;
    std::vector<std::uint8_t> out;
    out.reserve(doc_.size(node));
    for (std::size_t k = 0; k < doc_.size(node); ++k) {
        const RonNode& item = doc_.item(node, k);
        const auto v = item.kind == RonKind::Integer ? ron_integer_value(doc_.text_of(item))
                                                     : std::expected<RonIntegerValue, std::string>(std::unexpect, "");
        if (!v || (v->negative && v->magnitude != 0) || v->magnitude > 255)
            return std::unexpected(at(item, DecodeError::invalid_value(found_of(doc_, item), "u8")));
        out.push_back(static_cast<std::uint8_t>(v->magnitude));
    }
    return out;
}

DecodeResult<void> RonReader::skip_value() {
    auto n = take();
    if (!n) return std::unexpected(std::move(n.error()));
    return {};
}

DecodeResult<bool> RonReader::begin_option() {
    auto n = take();
    if (!n) return std::unexpected(std::move(n.error()));
    const RonNode& node = **n;
    if (node.kind == RonKind::Identifier && doc_.text_of(node) == "None") return false;
    if (node.kind == RonKind::Tuple && doc_.text_of(node) == "Some" && doc_.size(node) == 1) {
        push(FrameKind::Option, &node);
        hand_out(&doc_.item(node, 0));
        return true;
    }
    return std::unexpected(wrong_type(node, expect::option));
}

DecodeResult<void> RonReader::end_option() {
    frames_.pop_back();
    return {};
}

DecodeResult<std::optional<std::size_t>> RonReader::begin_seq() {
    auto n = take_of(RonKind::List, expect::sequence);
    if (!n) return std::unexpected(std::move(n.error()));
    const RonNode& node = **n;
    push(FrameKind::Sequence, &node);
    return doc_.size(node);
}

DecodeResult<bool> RonReader::seq_next() {
    Frame& f = frames_.back();
    if (f.next < doc_.size(*f.node)) {
        hand_out(&doc_.item(*f.node, f.next++));
        return true;
    }
    position_ = doc_.end_position(*f.node);
    frames_.pop_back();
    return false;
}

DecodeResult<void> RonReader::begin_tuple(std::size_t n) {
    auto taken = take();
    if (!taken) return std::unexpected(std::move(taken.error()));
    const RonNode& node = **taken;
    const bool tuple = (node.kind == RonKind::Tuple && (node.text_size == 0)) || (node.kind == RonKind::Unit && n == 0);
    if (!tuple) return std::unexpected(wrong_type(node, expect::tuple(n)));
    push(FrameKind::Tuple, &node);
    frames_.back().expectation = expect::tuple(n);
    return {};
}

DecodeResult<void> RonReader::end_tuple(std::size_t) {
    const Frame f = frames_.back();
    frames_.pop_back();
    if (f.next < doc_.size(*f.node))
        return std::unexpected(
            at(doc_.item(*f.node, f.next), DecodeError::invalid_length(doc_.size(*f.node), f.expectation)));
    return {};
}

DecodeResult<std::optional<std::size_t>> RonReader::begin_map() {
    auto n = take_of(RonKind::Map, expect::map);
    if (!n) return std::unexpected(std::move(n.error()));
    const RonNode& node = **n;
    push(FrameKind::Map, &node);
    return doc_.size(node) / 2;
}

DecodeResult<bool> RonReader::map_next() {
    Frame& f = frames_.back();
    if (2 * f.next < doc_.size(*f.node)) {
        hand_out(&doc_.item(*f.node, 2 * f.next));
        return true;
    }
    position_ = doc_.end_position(*f.node);
    frames_.pop_back();
    return false;
}

DecodeResult<void> RonReader::map_value() {
    Frame& f = frames_.back();
    hand_out(&doc_.item(*f.node, 2 * f.next + 1));
    ++f.next;
    return {};
}

DecodeResult<void> RonReader::open_record_body(const RonNode& node, const RecordInfo& info) {
    const bool empty_group = node.kind == RonKind::Unit || (node.kind == RonKind::Tuple && (doc_.size(node) == 0));
    if (node.kind != RonKind::Struct && !empty_group) {
        if (node.kind == RonKind::Tuple)
            return std::unexpected(wrong_type(node, expect::record(info.type_name)));
        // Named, so a value of the wrong shape deep in a file says which
        // record it stands in for.
        return std::unexpected(at(node, DecodeError::syntax("Expected opening `(` for struct `" +
                                                            std::string(info.type_name) + "`")));
    }
    push(FrameKind::Record, &node);
    return {};
}

DecodeResult<void> RonReader::begin_record(const RecordInfo& info) {
    auto n = take();
    if (!n) return std::unexpected(std::move(n.error()));
    const RonNode& node = **n;
    // The type name before the parenthesis is optional, but a wrong one
    // means the text holds some other record.
    if (named(node) && doc_.text_of(node) != info.type_name)
        return std::unexpected(at(node, DecodeError::syntax("Expected struct `" + std::string(info.type_name) +
                                                            "` but found `" + std::string(doc_.text_of(node)) + "`")));
    return open_record_body(node, info);
}

DecodeResult<FieldEvent> RonReader::next_field(const RecordInfo& info) {
    Frame& f = frames_.back();
    if (f.node->kind == RonKind::Struct && f.next < doc_.size(*f.node)) {
        const std::size_t i = f.next++;
        current_ = &doc_.item(*f.node, i);
        // A duplicate is reported at its key, before its value is read.
        const RonNode& name = doc_.field(*f.node, i);
        position_ = name.position;
        const std::size_t index = info.match(doc_.text_of(name));
        return index == info.unknown() ? FieldEvent::unknown_key() : FieldEvent::field(index);
    }
    position_ = doc_.end_position(*f.node);
    frames_.pop_back();
    return FieldEvent::end();
}

DecodeResult<std::size_t> RonReader::begin_enum(const EnumInfo& info) {
    auto n = take();
    if (!n) return std::unexpected(std::move(n.error()));
    const RonNode& node = **n;
    if (node.kind != RonKind::Identifier && !named(node))
        return std::unexpected(wrong_type(node, expect::enumeration(info.type_name)));
    const auto index = info.match(doc_.text_of(node));
    if (!index)
        return std::unexpected(
            at(node, DecodeError::unknown_variant(doc_.text_of(node), info.type_name, info.alternatives())));
    variant_ = &node;
    return *index;
}

DecodeResult<void> RonReader::variant_content(const EnumInfo& info, std::size_t index) {
    const RonNode& node = *variant_;
    const VariantInfo& v = info.variants[index];
    const auto refuse = [&](std::string_view expected) -> DecodeResult<void> {
        return std::unexpected(wrong_type(node, expected));
    };
    switch (v.kind) {
        case VariantKind::unit:
            if (node.kind != RonKind::Identifier) return refuse(expect::unit_variant);
            return {};
        case VariantKind::newtype:
            if (node.kind != RonKind::Tuple || doc_.size(node) != 1) return refuse(expect::newtype_variant);
            push(FrameKind::Newtype, &node);
            hand_out(&doc_.item(node, 0));
            return {};
        case VariantKind::tuple:
            if (node.kind != RonKind::Tuple) return refuse(expect::tuple_variant);
            push(FrameKind::Tuple, &node);
            frames_.back().expectation = expect::tuple_variant_elements(info.type_name, v.name, v.arity);
            return {};
        case VariantKind::structure:
            if (node.kind != RonKind::Struct && !(node.kind == RonKind::Tuple && (doc_.size(node) == 0)))
                return refuse(expect::struct_variant);
            push(FrameKind::Record, &node);
            return {};
    }
    return {};
}

DecodeResult<void> RonReader::end_variant(const EnumInfo& info, std::size_t index) {
    if (info.variants[index].kind == VariantKind::newtype) frames_.pop_back();
    return {};
}

}  // namespace quelt_core::codec
