// src/core/codec/json_reader.cpp
#include "core/codec/json_reader.h"

#include <charconv>
#include <limits>
#include <system_error>

#include "core/util/decimal.h"

namespace quelt_core::codec {

namespace {

// Beyond this no decimal (at most 29 digits, scale at most 28) can hold the
// number, and folding the exponent would only build a long text to refuse.
constexpr int max_plain_exponent = 64;

bool is_integer_text(std::string_view t) {
    return t.find_first_of(".eE") == std::string_view::npos;
}

template <class N>
bool parse_whole(std::string_view t, N& out) {
    const auto* end = t.data() + t.size();
    const auto r = std::from_chars(t.data(), end, out);
    return r.ec == std::errc{} && r.ptr == end;
}

double number_value(std::string_view t) {
    double d = 0;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), d);
    if (r.ec == std::errc::result_out_of_range) {
        // Tiny magnitudes come back as out of range too; only a positive
        // exponent means an overflow.
        const auto e = t.find_first_of("eE");
        const bool huge = e != std::string_view::npos && t.substr(e + 1, 1) != "-";
        const double m = huge ? std::numeric_limits<double>::infinity() : 0.0;
        return t.starts_with('-') ? -m : m;
    }
    return d;
}

}  // namespace

std::optional<std::string> json_number_plain_text(std::string_view number) {
    const auto e = number.find_first_of("eE");
    if (e == std::string_view::npos) return std::string(number);

    const bool negative = number.starts_with('-');
    const auto mantissa = number.substr(negative ? 1 : 0, e - (negative ? 1 : 0));
    auto exp_text = number.substr(e + 1);
    if (exp_text.starts_with('+')) exp_text.remove_prefix(1);
    int exponent = 0;
    if (!parse_whole(exp_text, exponent) || exponent > max_plain_exponent || exponent < -max_plain_exponent)
        return std::nullopt;

    const auto dot = mantissa.find('.');
    const auto int_part = mantissa.substr(0, dot);
    const auto frac_part = dot == std::string_view::npos ? std::string_view{} : mantissa.substr(dot + 1);
    std::string digits;
    digits.reserve(int_part.size() + frac_part.size());
    digits.append(int_part).append(frac_part);
    // Where the point falls, counted in digits from the left.
    long point = static_cast<long>(int_part.size()) + exponent;
    const auto first = digits.find_first_not_of('0');
    if (first == std::string::npos) {
        // Zero keeps the places it was written with: 0.00e1 is 0.0.
        const long places = static_cast<long>(frac_part.size()) - exponent;
        std::string out = negative ? "-0" : "0";
        if (places > 0) out.append(".").append(static_cast<std::size_t>(places), '0');
        return out;
    }
    digits.erase(0, first);
    point -= static_cast<long>(first);

    std::string out = negative ? "-" : "";
    const long size = static_cast<long>(digits.size());
    if (point <= 0) {
        out.append("0.").append(static_cast<std::size_t>(-point), '0').append(digits);
    } else if (point >= size) {
        out.append(digits).append(static_cast<std::size_t>(point - size), '0');
    } else {
        out.append(digits, 0, static_cast<std::size_t>(point))
            .append(".")
            .append(digits, static_cast<std::size_t>(point));
    }
    return out;
}

JsonReader::JsonReader(const JsonDocument& doc, std::size_t node)
    : doc_(&doc), nodes_(doc.nodes()), start_(node), pos_(node) {}

const JsonNode& JsonReader::current() const {
    static const JsonNode past_end{};
    return pos_ < nodes_.size() ? nodes_[pos_] : past_end;
}

DecodeError JsonReader::error_at(std::size_t index, DecodeError e) const {
    e.encoding = Encoding::json;
    if (index < nodes_.size()) {
        const auto kind = nodes_[index].kind;
        e.position = doc_->position(index, kind != JsonKind::Array && kind != JsonKind::Object);
    }
    return e;
}

DecodeError JsonReader::locate(DecodeError e) const {
    if (pos_ == closed_at_) {
        e.encoding = Encoding::json;
        e.position = doc_->position(closed_, true);
        return e;
    }
    // Nothing read yet: the value about to be read. Otherwise node pos_ - 1
    // is the last one read, or the array or object the reader has just
    // entered (its opening bracket).
    return error_at(pos_ == start_ ? pos_ : pos_ - 1, std::move(e));
}

Found JsonReader::found(const JsonNode& n) const {
    switch (n.kind) {
        case JsonKind::Null: return Found::other("null");
        case JsonKind::Bool: return Found::boolean(n.boolean);
        case JsonKind::String: return Found::string(std::string(n.text));
        case JsonKind::Array: return Found::of(Found::Kind::sequence);
        case JsonKind::Object: return Found::of(Found::Kind::map);
        case JsonKind::Number: break;
    }
    if (is_integer_text(n.text)) {
        if (n.text.starts_with('-')) {
            std::int64_t i = 0;
            if (parse_whole(n.text, i)) return Found::signed_integer(i);
        } else {
            std::uint64_t u = 0;
            if (parse_whole(n.text, u)) return Found::unsigned_integer(u);
        }
    }
    return Found::floating(number_value(n.text));
}

DecodeError JsonReader::invalid_type(const JsonNode& n, std::string_view expected) const {
    return error_at(static_cast<std::size_t>(&n - nodes_.data()), DecodeError::invalid_type(found(n), expected));
}

// The generic walk never reads past the document or closes what it did not
// open; a Codec<T> override that does gets an error instead of undefined
// behaviour.
DecodeError JsonReader::no_value() const {
    auto e = DecodeError::syntax("no value to read");
    e.encoding = Encoding::json;
    return e;
}

DecodeResult<ValueKind> JsonReader::peek_kind() {
    const JsonNode* n = node();
    if (!n) return std::unexpected(no_value());
    if (key_pending_) return ValueKind::string;
    switch (n->kind) {
        case JsonKind::Null: return ValueKind::none;
        case JsonKind::Bool: return ValueKind::boolean;
        case JsonKind::Number: return is_integer_text(n->text) ? ValueKind::integer : ValueKind::floating;
        case JsonKind::String: return ValueKind::string;
        case JsonKind::Array: return ValueKind::sequence;
        case JsonKind::Object: return ValueKind::map;
    }
    return ValueKind::other;
}

std::string_view JsonReader::take_key() {
    key_pending_ = false;
    return nodes_[pos_++].text;
}

DecodeResult<bool> JsonReader::read_bool() {
    const JsonNode* n = node();
    if (!n) return std::unexpected(no_value());
    if (key_pending_) {
        const auto t = take_key();
        if (t == "true") return true;
        if (t == "false") return false;
        return std::unexpected(locate(DecodeError::invalid_type(Found::string(std::string(t)), expect::boolean)));
    }
    if (n->kind != JsonKind::Bool) return std::unexpected(invalid_type(*n, expect::boolean));
    ++pos_;
    return n->boolean;
}

DecodeResult<std::uint64_t> JsonReader::read_u64(std::string_view exp) {
    const JsonNode* n = node();
    if (!n) return std::unexpected(no_value());
    if (key_pending_) {
        const auto t = take_key();
        std::uint64_t u = 0;
        if (parse_whole(t, u)) return u;
        return std::unexpected(locate(DecodeError::invalid_type(Found::string(std::string(t)), exp)));
    }
    if (n->kind != JsonKind::Number) return std::unexpected(invalid_type(*n, exp));
    const Found f = found(*n);
    switch (f.kind) {
        case Found::Kind::unsigned_integer: ++pos_; return f.unsigned_value;
        case Found::Kind::signed_integer:
            if (f.signed_value == 0) {  // "-0"
                ++pos_;
                return 0;
            }
            return std::unexpected(error_at(pos_, DecodeError::invalid_value(f, exp)));
        default: return std::unexpected(error_at(pos_, DecodeError::invalid_type(f, exp)));
    }
}

DecodeResult<std::int64_t> JsonReader::read_i64(std::string_view exp) {
    const JsonNode* n = node();
    if (!n) return std::unexpected(no_value());
    if (key_pending_) {
        const auto t = take_key();
        std::int64_t i = 0;
        if (parse_whole(t, i)) return i;
        return std::unexpected(locate(DecodeError::invalid_type(Found::string(std::string(t)), exp)));
    }
    if (n->kind != JsonKind::Number) return std::unexpected(invalid_type(*n, exp));
    const Found f = found(*n);
    switch (f.kind) {
        case Found::Kind::signed_integer: ++pos_; return f.signed_value;
        case Found::Kind::unsigned_integer:
            if (f.unsigned_value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                return std::unexpected(error_at(pos_, DecodeError::invalid_value(f, exp)));
            ++pos_;
            return static_cast<std::int64_t>(f.unsigned_value);
        default: return std::unexpected(error_at(pos_, DecodeError::invalid_type(f, exp)));
    }
}

DecodeResult<double> JsonReader::read_f64(std::string_view exp) {
    const JsonNode* n = node();
    if (!n) return std::unexpected(no_value());
    if (key_pending_) {
        const auto t = take_key();
        double d = 0;
        if (parse_whole(t, d)) return d;
        return std::unexpected(locate(DecodeError::invalid_type(Found::string(std::string(t)), exp)));
    }
    if (n->kind != JsonKind::Number) return std::unexpected(invalid_type(*n, exp));
    ++pos_;
    return number_value(n->text);
}

DecodeResult<std::string> JsonReader::read_string() {
    const JsonNode* n = node();
    if (!n) return std::unexpected(no_value());
    if (key_pending_) return std::string(take_key());
    if (n->kind != JsonKind::String) return std::unexpected(invalid_type(*n, expect::string));
    ++pos_;
    return std::string(n->text);
}

DecodeResult<std::string> JsonReader::read_decimal_text() {
    const JsonNode* n = node();
    if (!n) return std::unexpected(no_value());
    if (key_pending_) return std::string(take_key());
    if (n->kind == JsonKind::String) {
        ++pos_;
        return std::string(n->text);
    }
    if (n->kind != JsonKind::Number) return std::unexpected(invalid_type(*n, expect::decimal));
    // A number that no decimal can hold is reported as the number it was,
    // not as the text it was turned into.
    auto text = json_number_plain_text(n->text);
    if (!text || !util::Decimal::parse(*text))
        return std::unexpected(error_at(pos_, DecodeError::invalid_value(found(*n), expect::decimal)));
    ++pos_;
    return std::move(*text);
}

DecodeResult<util::Decimal> JsonReader::read_decimal_slow() {
    const JsonNode* n = node();
    if (!n) return std::unexpected(no_value());
    if (key_pending_) {
        const auto t = take_key();
        if (auto d = util::Decimal::parse(t)) return *d;
        return std::unexpected(locate(DecodeError::invalid_value(Found::string(std::string(t)), expect::decimal)));
    }
    if (n->kind == JsonKind::String) {
        auto d = util::Decimal::parse(n->text);
        if (!d)
            return std::unexpected(
                error_at(pos_, DecodeError::invalid_value(Found::string(std::string(n->text)), expect::decimal)));
        ++pos_;
        return *d;
    }
    if (n->kind != JsonKind::Number) return std::unexpected(invalid_type(*n, expect::decimal));
    // A number without an exponent is already plain decimal text.
    if (n->text.find_first_of("eE") == std::string_view::npos) {
        if (auto d = util::Decimal::parse(n->text)) {
            ++pos_;
            return *d;
        }
        return std::unexpected(error_at(pos_, DecodeError::invalid_value(found(*n), expect::decimal)));
    }
    auto text = read_decimal_text();
    if (!text) return std::unexpected(std::move(text.error()));
    return *util::Decimal::parse(*text);
}

DecodeResult<std::string_view> JsonReader::read_raw() {
    const JsonNode* n = node();
    if (!n) return std::unexpected(no_value());
    if (key_pending_) return std::unexpected(invalid_type(*n, "any JSON value"));
    const auto text = doc_->source(pos_);
    if (auto s = skip_value(); !s) return std::unexpected(std::move(s.error()));
    return text;
}

JsonReader::Checkpoint JsonReader::checkpoint() const {
    return {.pos = pos_,
            .closed = closed_,
            .closed_at = closed_at_,
            .frames = frames_.size(),
            .tagged = tagged_.size(),
            .key_pending = key_pending_};
}

void JsonReader::rewind(const Checkpoint& c) {
    pos_ = c.pos;
    closed_ = c.closed;
    closed_at_ = c.closed_at;
    frames_.resize(c.frames);
    tagged_.resize(c.tagged);
    key_pending_ = c.key_pending;
}

DecodeResult<std::size_t> JsonReader::begin_tagged(std::string_view tag, const EnumInfo& info,
                                                   std::optional<std::size_t> other) {
    const JsonNode* n = node();
    if (!n) return std::unexpected(no_value());
    if (key_pending_ || n->kind != JsonKind::Object)
        return std::unexpected(invalid_type(*n, "internally tagged enum " + std::string(info.type_name)));
    const auto value = doc_->member(pos_, tag);
    if (!value) return std::unexpected(error_at(pos_, DecodeError::missing_field(tag, info.type_name)));
    const JsonNode& name = nodes_[*value];
    if (name.kind != JsonKind::String) return std::unexpected(invalid_type(name, expect::string));
    if (const auto index = info.match(name.text)) return *index;
    if (other) return *other;
    return std::unexpected(error_at(*value, DecodeError::unknown_variant(name.text, info.type_name, info.alternatives())));
}

DecodeResult<std::vector<std::uint8_t>> JsonReader::read_bytes() {
    const JsonNode* n = node();
    if (!n) return std::unexpected(no_value());
    if (key_pending_ || n->kind != JsonKind::Array) return std::unexpected(invalid_type(*n, expect::bytes));
    std::vector<std::uint8_t> out;
    out.reserve(n->count);
    std::size_t i = pos_ + 1;
    for (std::uint32_t k = 0; k < n->count; ++k, ++i) {
        const JsonNode& e = nodes_[i];
        std::uint8_t b = 0;
        if (e.kind != JsonKind::Number || !parse_whole(e.text, b)) {
            pos_ = i;
            return std::unexpected(invalid_type(e, "u8"));
        }
        out.push_back(b);
    }
    closed_ = pos_;
    pos_ = n->next;
    closed_at_ = pos_;
    return out;
}

DecodeResult<void> JsonReader::skip_value() {
    const JsonNode* n = node();
    if (!n) return std::unexpected(no_value());
    key_pending_ = false;
    if (n->kind == JsonKind::Array || n->kind == JsonKind::Object) {
        closed_ = pos_;
        closed_at_ = n->next;
    }
    pos_ = n->next;
    return {};
}

DecodeResult<bool> JsonReader::begin_option() {
    const JsonNode* n = node();
    if (!n) return std::unexpected(no_value());
    if (key_pending_ || n->kind != JsonKind::Null) return true;
    ++pos_;
    return false;
}

DecodeResult<std::optional<std::size_t>> JsonReader::begin_seq() {
    const JsonNode* n = node();
    if (!n) return std::unexpected(no_value());
    if (key_pending_ || n->kind != JsonKind::Array) return std::unexpected(invalid_type(*n, expect::sequence));
    open(Frame{.kind = Frame::Kind::array, .remaining = n->count, .total = n->count});
    return std::optional<std::size_t>(n->count);
}

DecodeError JsonReader::tuple_type_error(const JsonNode& n, std::size_t arity) const {
    return invalid_type(n, expect::tuple(arity));
}

std::string JsonReader::tuple_expectation(const Frame& f) const {
    if (f.variant_enum)
        return expect::tuple_variant_elements(f.variant_enum->type_name, f.variant_enum->variants[f.variant].name,
                                              f.arity);
    return expect::tuple(f.arity);
}

DecodeError JsonReader::tuple_length_error() const {
    const Frame& f = frames_.back();
    return error_at(pos_, DecodeError::invalid_length(f.total, tuple_expectation(f)));
}

DecodeResult<std::optional<std::size_t>> JsonReader::begin_map() {
    const JsonNode* n = node();
    if (!n) return std::unexpected(no_value());
    if (key_pending_ || n->kind != JsonKind::Object) return std::unexpected(invalid_type(*n, expect::map));
    open(Frame{.kind = Frame::Kind::object, .remaining = n->count, .total = n->count});
    return std::optional<std::size_t>(n->count);
}

// Members count down like elements; each one starts at its key.
DecodeResult<bool> JsonReader::map_next() {
    auto more = seq_next();
    if (more && *more) key_pending_ = true;
    return more;
}

DecodeResult<void> JsonReader::map_value() {
    key_pending_ = false;
    return {};
}

DecodeError JsonReader::record_type_error(const JsonNode& n, const RecordInfo& info) const {
    return invalid_type(n, expect::record(info.type_name));
}

DecodeError JsonReader::record_length_error(const RecordInfo& info) const {
    const Frame& f = frames_.back();
    return error_at(pos_, DecodeError::invalid_length(f.total, expect::record_elements(info.type_name, info.size())));
}

DecodeResult<std::size_t> JsonReader::begin_enum(const EnumInfo& info) {
    const JsonNode* n = node();
    if (!n) return std::unexpected(no_value());
    std::string_view name;
    bool tagged = false;
    if (key_pending_ || n->kind == JsonKind::String) {
        name = n->text;
    } else if (n->kind == JsonKind::Object && n->count == 1) {
        name = nodes_[pos_ + 1].text;
        tagged = true;
    } else {
        return std::unexpected(invalid_type(*n, expect::enumeration(info.type_name)));
    }
    const auto index = info.match(name);
    if (!index)
        return std::unexpected(
            error_at(tagged ? pos_ + 1 : pos_, DecodeError::unknown_variant(name, info.type_name, info.alternatives())));
    key_pending_ = false;
    pos_ += tagged ? 2 : 1;
    tagged_.push_back(tagged);
    return *index;
}

DecodeResult<void> JsonReader::variant_content(const EnumInfo& info, std::size_t index) {
    const auto& v = info.variants[index];
    const auto kind_expectation = variant_expectation(v.kind);
    if (tagged_.empty()) return std::unexpected(no_value());
    if (!tagged_.back()) {
        if (v.kind == VariantKind::unit) return {};
        return std::unexpected(locate(DecodeError::invalid_type(Found::of(Found::Kind::unit_variant), kind_expectation)));
    }
    const JsonNode* n = node();
    if (!n) return std::unexpected(no_value());
    switch (v.kind) {
        case VariantKind::unit:
            if (n->kind != JsonKind::Null) return std::unexpected(invalid_type(*n, kind_expectation));
            ++pos_;
            return {};
        case VariantKind::newtype:
            return {};
        case VariantKind::tuple:
            if (n->kind != JsonKind::Array) return std::unexpected(invalid_type(*n, kind_expectation));
            open(Frame{.kind = Frame::Kind::array,
                       .remaining = n->count,
                       .total = n->count,
                       .variant_enum = &info,
                       .variant = index,
                       .arity = v.arity});
            return {};
        case VariantKind::structure:
            if (open_record(*n)) return {};
            return std::unexpected(invalid_type(*n, kind_expectation));
    }
    return {};
}

DecodeResult<void> JsonReader::end_variant(const EnumInfo&, std::size_t) {
    if (tagged_.empty()) return std::unexpected(no_value());
    tagged_.pop_back();
    return {};
}

}  // namespace quelt_core::codec
