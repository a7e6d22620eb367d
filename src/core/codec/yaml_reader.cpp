#include "core/codec/yaml_reader.h"

#include <charconv>
#include <cstdlib>
#include <limits>
#include <utility>

#include "core/codec/utf8.h"

namespace quelt_core::codec {

namespace {

constexpr std::uint64_t i64_max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

Position to_position(YamlMark m) {
    return Position{static_cast<std::size_t>(m.line) + 1, static_cast<std::size_t>(m.column) + 1};
}

bool is_local_tag(std::string_view tag) { return tag.size() > 1 && tag[0] == '!'; }

std::optional<bool> plain_bool(std::string_view t) {
    if (t == "true" || t == "True" || t == "TRUE") return true;
    if (t == "false" || t == "False" || t == "FALSE") return false;
    return std::nullopt;
}

struct PlainInteger {
    bool negative = false;
    std::uint64_t magnitude = 0;
    bool overflow = false;
};

// Decimal with an optional sign, 0x hexadecimal, 0o octal.
std::optional<PlainInteger> plain_integer(std::string_view t) {
    PlainInteger out;
    if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
        out.negative = t.front() == '-';
        t.remove_prefix(1);
    }
    int base = 10;
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'o')) {
        base = t[1] == 'x' ? 16 : 8;
        t.remove_prefix(2);
    }
    if (t.empty()) return std::nullopt;
    for (const char c : t) {
        int d = 99;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        if (d >= base) return std::nullopt;
        const auto ud = static_cast<std::uint64_t>(d);
        if (out.magnitude > (std::numeric_limits<std::uint64_t>::max() - ud) / static_cast<unsigned>(base))
            out.overflow = true;
        else
            out.magnitude = out.magnitude * static_cast<unsigned>(base) + ud;
    }
    return out;
}

std::optional<double> plain_float(std::string_view t) {
    std::string_view body = t;
    bool negative = false;
    if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
        negative = body.front() == '-';
        body.remove_prefix(1);
    }
    if (body == ".inf" || body == ".Inf" || body == ".INF")
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    if (t == ".nan" || t == ".NaN" || t == ".NAN") return std::numeric_limits<double>::quiet_NaN();
    // [digits][.digits][e[+-]digits] with a digit before the exponent
    std::size_t i = 0;
    bool digit = false;
    while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, digit = true;
    if (i < body.size() && body[i] == '.') {
        ++i;
        while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, digit = true;
    }
    if (!digit) return std::nullopt;
    if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
        ++i;
        if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
        const std::size_t start = i;
        while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i;
        if (i == start) return std::nullopt;
    }
    if (i != body.size()) return std::nullopt;
    std::string digits(body);
    if (digits.front() == '.') digits.insert(digits.begin(), '0');
    const double v = std::strtod(digits.c_str(), nullptr);
    return negative ? -v : v;
}

std::int64_t negated(std::uint64_t magnitude) {
    return magnitude == i64_max + 1 ? std::numeric_limits<std::int64_t>::min()
                                    : -static_cast<std::int64_t>(magnitude);
}

// What a plain scalar reads as when no type is imposed on it.
Found plain_found(std::string_view t) {
    if (const auto b = plain_bool(t)) return Found::boolean(*b);
    if (const auto i = plain_integer(t); i && !i->overflow) {
        if (!i->negative) return Found::unsigned_integer(i->magnitude);
        if (i->magnitude <= i64_max + 1) return Found::signed_integer(negated(i->magnitude));
    }
    if (const auto f = plain_float(t)) return Found::floating(*f);
    return Found::string(std::string(t));
}

// The core schema's tags for scalars: they fix how a scalar reads, quoted
// or not ("!!int '3'" is the integer 3, "!!str 3" the text "3").
enum class CoreTag : std::uint8_t { none, str, integer, floating, boolean, null, other };

CoreTag core_tag(std::string_view tag) {
    if (tag.empty()) return CoreTag::none;
    constexpr std::string_view prefix = "tag:yaml.org,2002:";
    if (!tag.starts_with(prefix)) return CoreTag::other;
    tag.remove_prefix(prefix.size());
    if (tag == "str") return CoreTag::str;
    if (tag == "int") return CoreTag::integer;
    if (tag == "float") return CoreTag::floating;
    if (tag == "bool") return CoreTag::boolean;
    if (tag == "null") return CoreTag::null;
    return CoreTag::other;
}

// What a scalar reads as: a plain one by its text, a quoted one as text,
// either as its core tag says when it carries one; a text the tag does not
// fit stays a text.
Found scalar_found(const YamlNode& n) {
    const auto as_text = [&] { return Found::string(std::string(n.value)); };
    switch (core_tag(n.tag)) {
        case CoreTag::str: return as_text();
        case CoreTag::integer: {
            Found f = plain_found(n.value);
            const bool integer = f.kind == Found::Kind::unsigned_integer || f.kind == Found::Kind::signed_integer;
            return integer ? f : as_text();
        }
        case CoreTag::floating: {
            const Found f = plain_found(n.value);
            if (f.kind == Found::Kind::floating) return f;
            if (f.kind == Found::Kind::unsigned_integer) return Found::floating(static_cast<double>(f.unsigned_value));
            if (f.kind == Found::Kind::signed_integer) return Found::floating(static_cast<double>(f.signed_value));
            return as_text();
        }
        case CoreTag::boolean: {
            Found f = plain_found(n.value);
            return f.kind == Found::Kind::boolean ? f : as_text();
        }
        default: break;
    }
    if (n.style == YamlScalarStyle::Quoted) return as_text();
    return plain_found(n.value);
}

Found found_of(const YamlNode& n) {
    switch (n.kind) {
        case YamlKind::Null: return Found::of(Found::Kind::unit);
        case YamlKind::Scalar: return scalar_found(n);
        case YamlKind::Sequence: return Found::of(Found::Kind::sequence);
        case YamlKind::Mapping: return Found::of(Found::Kind::map);
    }
    return Found::of(Found::Kind::unit);
}

// A variant's content as it stands: what its tag sits on.
Found tagged_found(const YamlNode& n) {
    switch (n.kind) {
        case YamlKind::Sequence: return Found::of(Found::Kind::tuple_variant);
        case YamlKind::Mapping: return Found::of(Found::Kind::struct_variant);
        default: return Found::of(Found::Kind::newtype_variant);
    }
}

bool is_plain_scalar(const YamlNode& n) {
    return n.kind == YamlKind::Scalar && n.style == YamlScalarStyle::Plain;
}

// ~, null, Null, NULL or nothing, tagged or not (but for a text's tag).
bool is_null_value(const YamlNode& n) {
    if (n.kind == YamlKind::Null) return true;
    if (!is_plain_scalar(n) || core_tag(n.tag) == CoreTag::str) return false;
    return n.value == "~" || n.value == "null" || n.value == "Null" || n.value == "NULL";
}

// Where a record, list or map is expected, nothing at all reads as empty.
bool is_empty_value(const YamlNode& n) { return n.kind == YamlKind::Null && n.empty; }

}  // namespace

DecodeError yaml_syntax_decode_error(const YamlSyntaxError& e) {
    DecodeError out = e.depth ? DecodeError::depth_exceeded() : DecodeError::syntax(e.message);
    out.encoding = Encoding::yaml;
    if (e.has_mark) out.position = to_position(e.mark);
    return out;
}

YamlReader::YamlReader(const YamlDocument& doc)
    : doc_(doc), current_(doc.root), mark_(doc.nodes[doc.root].mark),
      visit_budget_(100'000 + 100 * doc.nodes.size()) {}

DecodeError YamlReader::locate(DecodeError e) const {
    e.encoding = Encoding::yaml;
    e.position = to_position(mark_);
    return e;
}

DecodeError YamlReader::at(std::uint32_t i, DecodeError e) const {
    e.encoding = Encoding::yaml;
    e.position = to_position(node(i).mark);
    return e;
}

DecodeResult<std::uint32_t> YamlReader::take() {
    if (!current_) return std::unexpected(locate(DecodeError::syntax("no value to read")));
    const std::uint32_t i = *std::exchange(current_, std::nullopt);
    mark_ = node(i).mark;
    return i;
}

DecodeResult<void> YamlReader::hand_out(std::uint32_t i) {
    // Aliases make a value reachable many times; an honest document is read
    // about once per node.
    if (++visits_ > visit_budget_)
        return std::unexpected(at(i, DecodeError::custom(std::string(yaml_repetition_limit_text))));
    current_ = i;
    mark_ = node(i).mark;
    return {};
}

DecodeResult<void> YamlReader::push(std::uint32_t i, std::string expectation) {
    if (frames_.size() + 1 > yaml_nesting_limit) return std::unexpected(at(i, DecodeError::depth_exceeded()));
    frames_.push_back(Frame{i, 0, std::move(expectation)});
    return {};
}

DecodeResult<ValueKind> YamlReader::peek_kind() {
    if (!current_) return ValueKind::other;
    const YamlNode n = node(*current_);
    if (is_local_tag(n.tag)) return ValueKind::variant;
    switch (n.kind) {
        case YamlKind::Null: return ValueKind::none;
        case YamlKind::Sequence: return ValueKind::sequence;
        case YamlKind::Mapping: return ValueKind::map;
        case YamlKind::Scalar: break;
    }
    const Found f = found_of(n);
    switch (f.kind) {
        case Found::Kind::boolean: return ValueKind::boolean;
        case Found::Kind::unsigned_integer:
        case Found::Kind::signed_integer: return ValueKind::integer;
        case Found::Kind::floating: return ValueKind::floating;
        default: return ValueKind::string;
    }
}

DecodeResult<bool> YamlReader::read_bool() {
    auto i = take();
    if (!i) return std::unexpected(std::move(i.error()));
    const YamlNode n = node(*i);
    const Found f = found_of(n);
    if (f.kind == Found::Kind::boolean) return f.boolean_value;
    return std::unexpected(at(*i, DecodeError::invalid_type(f, expect::boolean)));
}

DecodeResult<std::uint64_t> YamlReader::read_u64(std::string_view expected) {
    auto i = take();
    if (!i) return std::unexpected(std::move(i.error()));
    const YamlNode n = node(*i);
    const Found f = found_of(n);
    if (f.kind == Found::Kind::unsigned_integer) return f.unsigned_value;
    if (f.kind == Found::Kind::signed_integer) return std::unexpected(at(*i, DecodeError::invalid_value(f, expected)));
    return std::unexpected(at(*i, DecodeError::invalid_type(f, expected)));
}

DecodeResult<std::int64_t> YamlReader::read_i64(std::string_view expected) {
    auto i = take();
    if (!i) return std::unexpected(std::move(i.error()));
    const YamlNode n = node(*i);
    const Found f = found_of(n);
    if (f.kind == Found::Kind::signed_integer) return f.signed_value;
    if (f.kind == Found::Kind::unsigned_integer) {
        if (f.unsigned_value > i64_max) return std::unexpected(at(*i, DecodeError::invalid_value(f, expected)));
        return static_cast<std::int64_t>(f.unsigned_value);
    }
    return std::unexpected(at(*i, DecodeError::invalid_type(f, expected)));
}

DecodeResult<double> YamlReader::read_f64(std::string_view expected) {
    auto i = take();
    if (!i) return std::unexpected(std::move(i.error()));
    const YamlNode n = node(*i);
    const Found f = found_of(n);
    if (f.kind == Found::Kind::floating) return f.floating_value;
    if (f.kind == Found::Kind::unsigned_integer) return static_cast<double>(f.unsigned_value);
    if (f.kind == Found::Kind::signed_integer) return static_cast<double>(f.signed_value);
    // An integer beyond 64 bits still reads as the nearest number.
    const CoreTag tag = core_tag(n.tag);
    const bool numeric = tag == CoreTag::integer || tag == CoreTag::floating ||
                         (n.style == YamlScalarStyle::Plain && tag != CoreTag::str);
    if (n.kind == YamlKind::Scalar && numeric)
        if (const auto v = plain_integer(n.value); v && v->overflow)
            return std::strtod(std::string(n.value).c_str(), nullptr);
    return std::unexpected(at(*i, DecodeError::invalid_type(f, expected)));
}

DecodeResult<std::string> YamlReader::read_string() {
    auto i = take();
    if (!i) return std::unexpected(std::move(i.error()));
    const YamlNode n = node(*i);
    // Any scalar is a text as written: a plain 10, true or null included.
    if (n.kind == YamlKind::Scalar || n.kind == YamlKind::Null) return std::string(n.value);
    return std::unexpected(at(*i, DecodeError::invalid_type(found_of(n), expect::string)));
}

DecodeResult<std::vector<std::uint8_t>> YamlReader::read_bytes() {
    auto i = take();
    if (!i) return std::unexpected(std::move(i.error()));
    const YamlNode n = node(*i);
    if (n.kind != YamlKind::Sequence && !is_empty_value(n))
        return std::unexpected(at(*i, DecodeError::invalid_type(found_of(n), expect::bytes)));
    std::vector<std::uint8_t> out;
    for (const std::uint32_t c : n.children) {
        const YamlNode item = node(c);
        const Found f = found_of(item);
        if (f.kind != Found::Kind::unsigned_integer || f.unsigned_value > 255)
            return std::unexpected(at(c, DecodeError::invalid_value(f, "u8")));
        out.push_back(static_cast<std::uint8_t>(f.unsigned_value));
    }
    return out;
}

DecodeResult<void> YamlReader::skip_value() {
    auto i = take();
    if (!i) return std::unexpected(std::move(i.error()));
    // Nothing is walked: the height known from parsing says whether walking
    // it would have gone past the limit (a cycle always does).
    if (frames_.size() + doc_.heights[*i] > yaml_nesting_limit)
        return std::unexpected(at(*i, DecodeError::depth_exceeded()));
    return {};
}

DecodeResult<bool> YamlReader::begin_option() {
    if (!current_) return std::unexpected(locate(DecodeError::syntax("no value to read")));
    const YamlNode n = node(*current_);
    // A tagged plain null (the content of a newtype variant) is absent too,
    // and so is any scalar carrying the core schema's null tag ("!!null").
    const bool null_tag =
        n.tag == "tag:yaml.org,2002:null" && n.kind != YamlKind::Sequence && n.kind != YamlKind::Mapping;
    if (is_null_value(n) || null_tag) {
        mark_ = n.mark;
        current_.reset();
        return false;
    }
    return true;
}

DecodeResult<std::optional<std::size_t>> YamlReader::begin_seq() {
    auto i = take();
    if (!i) return std::unexpected(std::move(i.error()));
    const YamlNode n = node(*i);
    if (n.kind != YamlKind::Sequence && !is_empty_value(n))
        return std::unexpected(at(*i, DecodeError::invalid_type(found_of(n), expect::sequence)));
    if (auto p = push(*i); !p) return std::unexpected(std::move(p.error()));
    return n.children.size();
}

DecodeResult<bool> YamlReader::seq_next() {
    Frame& f = frames_.back();
    const YamlNode n = node(f.node);
    if (f.next < n.children.size()) {
        if (auto h = hand_out(n.children[f.next++]); !h) return std::unexpected(std::move(h.error()));
        return true;
    }
    mark_ = n.mark;
    pop();
    return false;
}

DecodeResult<void> YamlReader::begin_tuple(std::size_t count) {
    auto i = take();
    if (!i) return std::unexpected(std::move(i.error()));
    const YamlNode n = node(*i);
    if (n.kind != YamlKind::Sequence && !is_empty_value(n))
        return std::unexpected(at(*i, DecodeError::invalid_type(found_of(n), expect::tuple(count))));
    return push(*i, expect::sequence_of(count));
}

DecodeResult<void> YamlReader::end_tuple(std::size_t) {
    const Frame f = frames_.back();
    pop();
    const YamlNode n = node(f.node);
    if (f.next < n.children.size())
        return std::unexpected(at(f.node, DecodeError::invalid_length(n.children.size(), f.expectation)));
    return {};
}

DecodeResult<std::optional<std::size_t>> YamlReader::begin_map() {
    auto i = take();
    if (!i) return std::unexpected(std::move(i.error()));
    const YamlNode n = node(*i);
    if (n.kind != YamlKind::Mapping && !is_empty_value(n))
        return std::unexpected(at(*i, DecodeError::invalid_type(found_of(n), expect::map)));
    if (auto p = push(*i); !p) return std::unexpected(std::move(p.error()));
    return n.children.size() / 2;
}

DecodeResult<bool> YamlReader::map_next() {
    Frame& f = frames_.back();
    const YamlNode n = node(f.node);
    if (2 * f.next < n.children.size()) {
        if (auto h = hand_out(n.children[2 * f.next]); !h) return std::unexpected(std::move(h.error()));
        return true;
    }
    mark_ = n.mark;
    pop();
    return false;
}

DecodeResult<void> YamlReader::map_value() {
    Frame& f = frames_.back();
    const YamlNode n = node(f.node);
    const std::uint32_t value = n.children[2 * f.next + 1];
    ++f.next;
    return hand_out(value);
}

DecodeResult<void> YamlReader::begin_record(const RecordInfo& info) {
    auto i = take();
    if (!i) return std::unexpected(std::move(i.error()));
    const YamlNode n = node(*i);
    // A key with nothing after it, or an empty document, is an empty
    // mapping; ~, null and '' are values of another kind, unless the
    // record's rules read an untagged null as empty too.
    const bool empty = is_empty_value(n) || (info.null_as_empty && n.tag.empty() && is_null_value(n));
    if (n.kind != YamlKind::Mapping && !empty)
        return std::unexpected(at(*i, DecodeError::invalid_type(found_of(n), expect::record(info.type_name))));
    return push(*i);
}

DecodeResult<FieldEvent> YamlReader::next_field(const RecordInfo& info) {
    Frame& f = frames_.back();
    const YamlNode n = node(f.node);
    if (2 * f.next >= n.children.size()) {
        mark_ = n.mark;
        pop();
        return FieldEvent::end();
    }
    const std::uint32_t key = n.children[2 * f.next];
    const std::uint32_t value = n.children[2 * f.next + 1];
    ++f.next;
    const YamlNode k = node(key);
    if (k.kind != YamlKind::Scalar && k.kind != YamlKind::Null)
        return std::unexpected(at(key, DecodeError::invalid_type(found_of(k), expect::field_identifier)));
    // A key that is not text cannot name a field; the error shows it repaired.
    if (!is_valid_utf8(k.value))
        return std::unexpected(
            at(key, DecodeError::invalid_type(Found::string(lossy_utf8(k.value)), expect::field_identifier)));
    if (auto h = hand_out(value); !h) return std::unexpected(std::move(h.error()));
    // A duplicate is reported at its key, before its value is read.
    mark_ = k.mark;
    const std::size_t index = info.match(k.value);
    return index == info.unknown() ? FieldEvent::unknown_key() : FieldEvent::field(index);
}

DecodeResult<std::size_t> YamlReader::begin_enum(const EnumInfo& info) {
    auto i = take();
    if (!i) return std::unexpected(std::move(i.error()));
    const YamlNode n = node(*i);
    if (!newtype_.empty() && newtype_.back().node == *i)
        return std::unexpected(at(*i, DecodeError::custom("deserializing nested enum in " + newtype_.back().type +
                                                          "::" + newtype_.back().variant +
                                                          " from YAML is not supported yet")));
    std::string_view name;
    variant_tagged_ = is_local_tag(n.tag);
    if (variant_tagged_) {
        name = std::string_view(n.tag).substr(1);
    } else if (n.kind == YamlKind::Scalar || n.kind == YamlKind::Null) {
        name = n.value;
    } else {
        return std::unexpected(at(*i, DecodeError::invalid_type(found_of(n), yaml_tag_expectation)));
    }
    const auto index = info.match(name);
    if (!index)
        return std::unexpected(at(*i, DecodeError::unknown_variant(name, info.type_name, info.alternatives())));
    variant_node_ = *i;
    return *index;
}

DecodeResult<void> YamlReader::variant_content(const EnumInfo& info, std::size_t index) {
    const std::uint32_t i = variant_node_;
    const YamlNode n = node(i);
    const VariantInfo& v = info.variants[index];
    const auto refuse = [&](std::string_view expected) -> DecodeResult<void> {
        const Found f = variant_tagged_ ? tagged_found(n) : Found::of(Found::Kind::unit_variant);
        return std::unexpected(at(i, DecodeError::invalid_type(f, expected)));
    };
    const bool empty_scalar = (n.kind == YamlKind::Scalar && n.value.empty()) || is_empty_value(n);
    switch (v.kind) {
        case VariantKind::unit:
            // "!Name" with nothing or a null after it names the variant as
            // well; a quoted '' is a text, not nothing.
            if (variant_tagged_ && !(empty_scalar && n.style == YamlScalarStyle::Plain) && !is_null_value(n))
                return refuse(expect::unit_variant);
            return {};
        case VariantKind::newtype:
            if (!variant_tagged_) return refuse(expect::newtype_variant);
            newtype_.push_back(NewtypeContent{i, std::string(info.type_name), std::string(v.name)});
            current_ = i;
            return {};
        case VariantKind::tuple:
            // A tag with nothing after it is a tuple with no elements.
            if (variant_tagged_ && empty_scalar && n.style == YamlScalarStyle::Plain)
                return std::unexpected(at(i, DecodeError::invalid_length(
                                                 0, expect::tuple_variant_elements(info.type_name, v.name, v.arity))));
            if (!variant_tagged_ || n.kind != YamlKind::Sequence) return refuse(expect::tuple_variant);
            return push(i, expect::sequence_of(v.arity));
        case VariantKind::structure:
            if (!variant_tagged_ || (n.kind != YamlKind::Mapping && !empty_scalar))
                return refuse(expect::struct_variant);
            return push(i);
    }
    return {};
}

DecodeResult<void> YamlReader::end_variant(const EnumInfo& info, std::size_t index) {
    if (info.variants[index].kind == VariantKind::newtype && !newtype_.empty()) newtype_.pop_back();
    return {};
}

}  // namespace quelt_core::codec
