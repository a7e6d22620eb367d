// src/core/codec/msgpack.cpp
#include "core/codec/msgpack.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "core/codec/utf8.h"

namespace quelt_core::codec {

// ---------------------------------------------------------------- writer

void MsgpackWriter::put_be(std::uint64_t v, unsigned bytes) {
    for (unsigned i = bytes; i-- > 0;) put(static_cast<std::uint8_t>(v >> (8 * i)));
}

bool MsgpackWriter::fits_u32(std::size_t n, std::string_view what) {
    if (n <= std::numeric_limits<std::uint32_t>::max()) return true;
    fail(EncodeError{fmt::format("{} of {} is too long for MessagePack", what, n)});
    return false;
}

void MsgpackWriter::write_bool(bool v) { put(v ? 0xC3 : 0xC2); }

void MsgpackWriter::write_uint(std::uint64_t v, unsigned) {
    if (v <= 0x7F) {
        put(static_cast<std::uint8_t>(v));
    } else if (v <= 0xFF) {
        put(0xCC);
        put_be(v, 1);
    } else if (v <= 0xFFFF) {
        put(0xCD);
        put_be(v, 2);
    } else if (v <= 0xFFFFFFFF) {
        put(0xCE);
        put_be(v, 4);
    } else {
        put(0xCF);
        put_be(v, 8);
    }
}

void MsgpackWriter::write_int(std::int64_t v, unsigned bits) {
    if (v >= 0) {
        write_uint(static_cast<std::uint64_t>(v), bits);
    } else if (v >= -32) {
        put(static_cast<std::uint8_t>(v));
    } else if (v >= std::numeric_limits<std::int8_t>::min()) {
        put(0xD0);
        put_be(static_cast<std::uint64_t>(v), 1);
    } else if (v >= std::numeric_limits<std::int16_t>::min()) {
        put(0xD1);
        put_be(static_cast<std::uint64_t>(v), 2);
    } else if (v >= std::numeric_limits<std::int32_t>::min()) {
        put(0xD2);
        put_be(static_cast<std::uint64_t>(v), 4);
    } else {
        put(0xD3);
        put_be(static_cast<std::uint64_t>(v), 8);
    }
}

void MsgpackWriter::write_f32(float v) {
    put(0xCA);
    put_be(std::bit_cast<std::uint32_t>(v), 4);
}

void MsgpackWriter::write_f64(double v) {
    put(0xCB);
    put_be(std::bit_cast<std::uint64_t>(v), 8);
}

// The markers of one length-prefixed family: the compact form that keeps
// the length in the marker, then those with 1, 2 and 4 length bytes. A zero
// marker is a form the family does not have.
struct MsgpackWriter::LengthMarkers {
    std::uint8_t fix = 0;
    std::size_t fix_max = 0;
    std::uint8_t len8 = 0;
    std::uint8_t len16 = 0;
    std::uint8_t len32 = 0;
};

bool MsgpackWriter::length_header(std::size_t n, std::string_view what, const LengthMarkers& markers) {
    if (!fits_u32(n, what)) return false;
    if (markers.fix != 0 && n <= markers.fix_max) {
        put(static_cast<std::uint8_t>(markers.fix | n));
    } else if (markers.len8 != 0 && n <= 0xFF) {
        put(markers.len8);
        put_be(n, 1);
    } else if (n <= 0xFFFF) {
        put(markers.len16);
        put_be(n, 2);
    } else {
        put(markers.len32);
        put_be(n, 4);
    }
    return true;
}

void MsgpackWriter::write_str(std::string_view s) {
    static constexpr LengthMarkers str{.fix = 0xA0, .fix_max = 31, .len8 = 0xD9, .len16 = 0xDA, .len32 = 0xDB};
    // The reader refuses such a str, so writing it would report a save that
    // the next load throws away whole.
    if (!is_valid_utf8(s)) return fail(EncodeError{"MessagePack strings must be valid UTF-8"});
    if (!length_header(s.size(), "text", str)) return;
    out_.insert(out_.end(), s.begin(), s.end());
}

void MsgpackWriter::write_bytes(const Bytes& b) {
    static constexpr LengthMarkers bin{.len8 = 0xC4, .len16 = 0xC5, .len32 = 0xC6};
    if (!length_header(b.data.size(), "byte array", bin)) return;
    out_.insert(out_.end(), b.data.begin(), b.data.end());
}

void MsgpackWriter::write_none() { put(0xC0); }

void MsgpackWriter::array_header(std::size_t n) {
    static constexpr LengthMarkers array{.fix = 0x90, .fix_max = 15, .len16 = 0xDC, .len32 = 0xDD};
    length_header(n, "array", array);
}

void MsgpackWriter::map_header(std::size_t n) {
    static constexpr LengthMarkers map{.fix = 0x80, .fix_max = 15, .len16 = 0xDE, .len32 = 0xDF};
    length_header(n, "map", map);
}

void MsgpackWriter::begin_record(std::string_view, std::size_t fields) {
    if (options_.record_form == MsgpackRecordForm::map)
        map_header(fields);
    else
        array_header(fields);
}

void MsgpackWriter::field(std::string_view key) {
    if (options_.record_form == MsgpackRecordForm::map) write_str(key);
}

void MsgpackWriter::write_unit_variant(std::string_view, std::size_t, std::string_view name) { write_str(name); }

void MsgpackWriter::begin_newtype_variant(std::string_view, std::size_t, std::string_view name) {
    map_header(1);
    write_str(name);
}

void MsgpackWriter::begin_tuple_variant(std::string_view, std::size_t, std::string_view name, std::size_t n) {
    map_header(1);
    write_str(name);
    array_header(n);
}

void MsgpackWriter::begin_struct_variant(std::string_view type, std::size_t, std::string_view name,
                                         std::size_t fields) {
    map_header(1);
    write_str(name);
    begin_record(type, fields);
}

// ---------------------------------------------------------------- reader

namespace {

using Family = MsgpackReader::Header::Family;

// The marker's name in the wrong-marker error: the format's family, with
// the value or length a fix-sized marker carries in its own byte.
std::string marker_name(std::uint8_t b) {
    if (b <= 0x7F) return fmt::format("FixPos({})", b);
    if (b <= 0x8F) return fmt::format("FixMap({})", b & 0x0F);
    if (b <= 0x9F) return fmt::format("FixArray({})", b & 0x0F);
    if (b <= 0xBF) return fmt::format("FixStr({})", b & 0x1F);
    if (b >= 0xE0) return fmt::format("FixNeg({})", static_cast<std::int8_t>(b));
    static constexpr std::array<std::string_view, 0xE0 - 0xC0> names{
        "Nil",     "Reserved", "False",   "True",     "Bin8",     "Bin16",   "Bin32",   "Ext8",
        "Ext16",   "Ext32",    "F32",     "F64",      "U8",       "U16",     "U32",     "U64",
        "I8",      "I16",      "I32",     "I64",      "FixExt1",  "FixExt2", "FixExt4", "FixExt8",
        "FixExt16", "Str8",    "Str16",   "Str32",    "Array16",  "Array32", "Map16",   "Map32"};
    return std::string(names[b - 0xC0]);
}

DecodeError end_of_input() { return DecodeError::syntax("unexpected end of MessagePack data"); }

std::uint64_t be(std::span<const std::uint8_t> in, std::size_t at, unsigned bytes) {
    std::uint64_t v = 0;
    for (unsigned i = 0; i < bytes; ++i) v = (v << 8) | in[at + i];
    return v;
}

// Shortest text that reads back as the same number, without an exponent,
// so a decimal stored as a number keeps exactly the digits it was given.
template <class F>
std::string number_text(F v) {
    char buf[512];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    return std::string(buf, res.ptr);
}

}  // namespace

DecodeResult<MsgpackReader::Header> MsgpackReader::peek_header() const {
    const auto left = in_.size() - pos_;
    if (left == 0) return std::unexpected(locate(end_of_input()));
    const std::uint8_t b = in_[pos_];
    Header h;
    h.size = 1;
    // Header with a big-endian field of `n` bytes after the marker.
    const auto field = [&](unsigned n) -> bool {
        if (left < 1 + n) return false;
        h.count = be(in_, pos_ + 1, n);
        h.size = 1 + n;
        return true;
    };
    bool ok = true;
    if (b <= 0x7F) {
        h.family = Family::uint;
        h.count = b;
    } else if (b <= 0x8F) {
        h.family = Family::map;
        h.count = b & 0x0F;
    } else if (b <= 0x9F) {
        h.family = Family::array;
        h.count = b & 0x0F;
    } else if (b <= 0xBF) {
        h.family = Family::str;
        h.count = b & 0x1F;
    } else if (b >= 0xE0) {
        h.family = Family::sint;
        h.sint = static_cast<std::int8_t>(b);
    } else {
        switch (b) {
            case 0xC0: h.family = Family::nil; break;
            // Never written by an encoder: a value stands in the wrong place.
            case 0xC1: return std::unexpected(locate(DecodeError::type_mismatch(marker_name(b))));
            case 0xC2:
            case 0xC3:
                h.family = Family::boolean;
                h.count = b == 0xC3;
                break;
            case 0xC4: h.family = Family::bin; ok = field(1); break;
            case 0xC5: h.family = Family::bin; ok = field(2); break;
            case 0xC6: h.family = Family::bin; ok = field(4); break;
            case 0xC7:
            case 0xC8:
            case 0xC9: {
                const unsigned n = b == 0xC7 ? 1 : b == 0xC8 ? 2 : 4;
                h.family = Family::ext;
                ok = field(n);
                if (ok) {
                    ok = left >= h.size + 1;  // the type byte
                    ++h.size;
                }
                break;
            }
            case 0xCA:
                h.family = Family::f32;
                ok = field(4);
                if (ok) h.real = std::bit_cast<float>(static_cast<std::uint32_t>(h.count));
                break;
            case 0xCB:
                h.family = Family::f64;
                ok = field(8);
                if (ok) h.real = std::bit_cast<double>(h.count);
                break;
            case 0xCC: h.family = Family::uint; ok = field(1); break;
            case 0xCD: h.family = Family::uint; ok = field(2); break;
            case 0xCE: h.family = Family::uint; ok = field(4); break;
            case 0xCF: h.family = Family::uint; ok = field(8); break;
            case 0xD0:
            case 0xD1:
            case 0xD2:
            case 0xD3: {
                const unsigned n = 1u << (b - 0xD0);
                h.family = Family::sint;
                ok = field(n);
                if (ok) {
                    // Sign-extend the n-byte two's complement value.
                    const unsigned shift = 64 - 8 * n;
                    h.sint = static_cast<std::int64_t>(h.count << shift) >> shift;
                }
                break;
            }
            case 0xD4:
            case 0xD5:
            case 0xD6:
            case 0xD7:
            case 0xD8:
                h.family = Family::ext;
                h.count = 1u << (b - 0xD4);
                h.size = 2;
                ok = left >= 2;
                break;
            case 0xD9: h.family = Family::str; ok = field(1); break;
            case 0xDA: h.family = Family::str; ok = field(2); break;
            case 0xDB: h.family = Family::str; ok = field(4); break;
            case 0xDC: h.family = Family::array; ok = field(2); break;
            case 0xDD: h.family = Family::array; ok = field(4); break;
            case 0xDE: h.family = Family::map; ok = field(2); break;
            case 0xDF: h.family = Family::map; ok = field(4); break;
            default: break;
        }
    }
    if (!ok) return std::unexpected(locate(end_of_input()));
    // What follows the header must fit in what is left: a payload byte for
    // byte, an element at least one byte, a map entry at least two.
    const std::uint64_t after = left - h.size;
    switch (h.family) {
        case Family::str:
        case Family::bin:
        case Family::ext: ok = h.count <= after; break;
        case Family::array: ok = h.count <= after; break;
        case Family::map: ok = h.count <= after / 2; break;
        default: break;
    }
    if (!ok) return std::unexpected(locate(end_of_input()));
    return h;
}

DecodeResult<MsgpackReader::Header> MsgpackReader::take_header() {
    auto h = peek_header();
    if (h) pos_ += h->size;
    return h;
}

DecodeResult<MsgpackReader::Header> MsgpackReader::take_header_of(Family family, std::string_view expected) {
    auto h = peek_header();
    if (!h) return h;
    if (h->family != family) return std::unexpected(type_error(*h, expected));
    pos_ += h->size;
    return h;
}

DecodeResult<bool> MsgpackReader::next_in_frame(std::string_view none_open) {
    if (frames_.empty()) return std::unexpected(locate(DecodeError::custom(std::string(none_open))));
    auto& f = frames_.back();
    if (f.remaining == 0) {
        pop();
        return false;
    }
    --f.remaining;
    return true;
}

DecodeResult<std::string_view> MsgpackReader::take_payload(std::uint64_t length) {
    if (length > remaining()) return std::unexpected(locate(end_of_input()));
    const auto* p = reinterpret_cast<const char*>(in_.data() + pos_);
    pos_ += length;
    return std::string_view(p, length);
}

DecodeResult<void> MsgpackReader::push(Frame::Kind kind, std::uint64_t count, bool counted) {
    if (counted) {
        if (depth_ + 1 > msgpack_depth_limit) return std::unexpected(locate(DecodeError::depth_exceeded()));
        ++depth_;
    }
    frames_.push_back(Frame{kind, counted, count, count, 0});
    return {};
}

void MsgpackReader::pop() {
    if (frames_.empty()) return;
    if (frames_.back().counted) --depth_;
    frames_.pop_back();
}

DecodeResult<Found> MsgpackReader::describe(const Header& h) const {
    switch (h.family) {
        case Family::nil: return Found::of(Found::Kind::unit);
        case Family::boolean: return Found::boolean(h.count != 0);
        case Family::uint: return Found::unsigned_integer(h.count);
        case Family::sint: return Found::signed_integer(h.sint);
        case Family::f32:
        case Family::f64: return Found::floating(h.real);
        case Family::str: {
            const auto* p = reinterpret_cast<const char*>(in_.data() + pos_ + h.size);
            return Found::string(lossy_utf8(std::string_view(p, h.count)));
        }
        case Family::bin: return Found::of(Found::Kind::bytes);
        case Family::array: return Found::of(Found::Kind::sequence);
        case Family::map: return Found::of(Found::Kind::map);
        case Family::ext: return Found::other("extension type");
    }
    return Found::other("value");
}

DecodeError MsgpackReader::type_error(const Header& h, std::string_view expected) const {
    auto found = describe(h);
    return locate(DecodeError::invalid_type(found ? *found : Found::other("value"), expected));
}

DecodeResult<ValueKind> MsgpackReader::peek_kind() {
    auto h = peek_header();
    if (!h) return std::unexpected(std::move(h.error()));
    switch (h->family) {
        case Family::nil: return ValueKind::none;
        case Family::boolean: return ValueKind::boolean;
        case Family::uint:
        case Family::sint: return ValueKind::integer;
        case Family::f32:
        case Family::f64: return ValueKind::floating;
        case Family::str: return ValueKind::string;
        case Family::bin: return ValueKind::bytes;
        case Family::array: return ValueKind::sequence;
        case Family::map: return ValueKind::map;
        case Family::ext: return ValueKind::other;
    }
    return ValueKind::other;
}

DecodeResult<bool> MsgpackReader::read_bool() {
    auto h = take_header_of(Family::boolean, expect::boolean);
    if (!h) return std::unexpected(std::move(h.error()));
    return h->count != 0;
}

DecodeResult<std::uint64_t> MsgpackReader::read_u64(std::string_view expected) {
    auto h = peek_header();
    if (!h) return std::unexpected(std::move(h.error()));
    if (h->family == Family::uint) {
        pos_ += h->size;
        return h->count;
    }
    if (h->family == Family::sint) {
        if (h->sint < 0)
            return std::unexpected(locate(DecodeError::invalid_value(Found::signed_integer(h->sint), expected)));
        pos_ += h->size;
        return static_cast<std::uint64_t>(h->sint);
    }
    return std::unexpected(type_error(*h, expected));
}

DecodeResult<std::int64_t> MsgpackReader::read_i64(std::string_view expected) {
    auto h = peek_header();
    if (!h) return std::unexpected(std::move(h.error()));
    if (h->family == Family::sint) {
        pos_ += h->size;
        return h->sint;
    }
    if (h->family == Family::uint) {
        if (h->count > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::unexpected(locate(DecodeError::invalid_value(Found::unsigned_integer(h->count), expected)));
        pos_ += h->size;
        return static_cast<std::int64_t>(h->count);
    }
    return std::unexpected(type_error(*h, expected));
}

DecodeResult<double> MsgpackReader::read_f64(std::string_view expected) {
    auto h = peek_header();
    if (!h) return std::unexpected(std::move(h.error()));
    switch (h->family) {
        case Family::f32:
        case Family::f64: pos_ += h->size; return h->real;
        case Family::uint: pos_ += h->size; return static_cast<double>(h->count);
        case Family::sint: pos_ += h->size; return static_cast<double>(h->sint);
        default: return std::unexpected(type_error(*h, expected));
    }
}

DecodeResult<std::string> MsgpackReader::read_string() {
    auto h = take_header_of(Family::str, expect::string);
    if (!h) return std::unexpected(std::move(h.error()));
    auto text = take_payload(h->count);
    if (!text) return std::unexpected(std::move(text.error()));
    if (!is_valid_utf8(*text))
        return std::unexpected(locate(DecodeError::invalid_value(Found::of(Found::Kind::bytes), expect::string)));
    return std::string(*text);
}

DecodeResult<std::vector<std::uint8_t>> MsgpackReader::read_bytes() {
    auto h = peek_header();
    if (!h) return std::unexpected(std::move(h.error()));
    if (h->family != Family::bin && h->family != Family::str)
        return std::unexpected(type_error(*h, expect::bytes));
    pos_ += h->size;
    auto data = take_payload(h->count);
    if (!data) return std::unexpected(std::move(data.error()));
    return std::vector<std::uint8_t>(data->begin(), data->end());
}

DecodeResult<std::string> MsgpackReader::read_decimal_text() {
    auto h = peek_header();
    if (!h) return std::unexpected(std::move(h.error()));
    switch (h->family) {
        case Family::str: return read_string();
        case Family::uint: pos_ += h->size; return std::to_string(h->count);
        case Family::sint: pos_ += h->size; return std::to_string(h->sint);
        case Family::f32:
        case Family::f64:
            if (!std::isfinite(h->real))
                return std::unexpected(locate(DecodeError::invalid_value(Found::floating(h->real), expect::decimal)));
            pos_ += h->size;
            // A 32-bit number keeps the digits it was written with, not the
            // widened double's.
            return h->family == Family::f32 ? number_text(static_cast<float>(h->real)) : number_text(h->real);
        default: return std::unexpected(type_error(*h, expect::decimal));
    }
}

DecodeResult<void> MsgpackReader::skip_value() {
    // Iterative, so deep input costs a counter per level rather than a stack
    // frame; the levels still count against the nesting budget.
    std::vector<std::uint64_t> pending{1};
    while (!pending.empty()) {
        if (pending.back() == 0) {
            pending.pop_back();
            continue;
        }
        --pending.back();
        auto h = take_header();
        if (!h) return std::unexpected(std::move(h.error()));
        switch (h->family) {
            case Family::str:
            case Family::bin:
            case Family::ext:
                pos_ += h->count;  // fits: checked by the header
                break;
            case Family::array:
            case Family::map:
                if (depth_ + pending.size() > msgpack_depth_limit)
                    return std::unexpected(locate(DecodeError::depth_exceeded()));
                pending.push_back(h->family == Family::map ? h->count * 2 : h->count);
                break;
            default: break;
        }
    }
    return {};
}

DecodeResult<bool> MsgpackReader::begin_option() {
    auto h = peek_header();
    if (!h) return std::unexpected(std::move(h.error()));
    if (h->family != Family::nil) return true;
    pos_ += h->size;
    return false;
}

DecodeResult<std::optional<std::size_t>> MsgpackReader::begin_seq() {
    auto h = take_header_of(Family::array, expect::sequence);
    if (!h) return std::unexpected(std::move(h.error()));
    if (auto p = push(Frame::Kind::seq, h->count); !p) return std::unexpected(std::move(p.error()));
    return static_cast<std::size_t>(h->count);
}

DecodeResult<bool> MsgpackReader::seq_next() { return next_in_frame("no open MessagePack array"); }

DecodeResult<void> MsgpackReader::begin_tuple(std::size_t n) {
    auto h = take_header_of(Family::array, expect::tuple(n));
    if (!h) return std::unexpected(std::move(h.error()));
    return push(Frame::Kind::tuple, h->count);
}

DecodeResult<void> MsgpackReader::end_tuple(std::size_t n) {
    if (frames_.empty()) return std::unexpected(locate(DecodeError::custom("no open MessagePack array")));
    if (frames_.back().remaining > 0) return std::unexpected(locate(DecodeError::length_mismatch(n)));
    pop();
    return {};
}

DecodeResult<std::optional<std::size_t>> MsgpackReader::begin_map() {
    auto h = take_header_of(Family::map, expect::map);
    if (!h) return std::unexpected(std::move(h.error()));
    if (auto p = push(Frame::Kind::map, h->count); !p) return std::unexpected(std::move(p.error()));
    return static_cast<std::size_t>(h->count);
}

DecodeResult<bool> MsgpackReader::map_next() { return next_in_frame("no open MessagePack map"); }

DecodeResult<void> MsgpackReader::open_record(const RecordInfo& info) {
    auto h = peek_header();
    if (!h) return std::unexpected(std::move(h.error()));
    if (h->family == Family::map) {
        pos_ += h->size;
        return push(Frame::Kind::record_map, h->count);
    }
    if (h->family == Family::array) {
        pos_ += h->size;
        return push(Frame::Kind::record_array, h->count);
    }
    return std::unexpected(type_error(*h, expect::record(info.type_name)));
}

DecodeResult<void> MsgpackReader::begin_record(const RecordInfo& info) { return open_record(info); }

DecodeResult<FieldEvent> MsgpackReader::next_field(const RecordInfo& info) {
    if (frames_.empty()) return std::unexpected(locate(DecodeError::custom("no open MessagePack record")));
    auto& f = frames_.back();
    if (f.kind == Frame::Kind::record_array) {
        if (f.index == f.total) {
            const auto present = static_cast<std::size_t>(f.total);
            pop();
            return FieldEvent::end_of_list(present);
        }
        if (f.index == info.size()) return std::unexpected(locate(DecodeError::length_mismatch(info.size())));
        --f.remaining;
        return FieldEvent::field(static_cast<std::size_t>(f.index++));
    }
    if (f.remaining == 0) {
        pop();
        return FieldEvent::end();
    }
    --f.remaining;
    auto h = peek_header();
    if (!h) return std::unexpected(std::move(h.error()));
    switch (h->family) {
        case Family::str:
        case Family::bin: {
            pos_ += h->size;
            auto key = take_payload(h->count);
            if (!key) return std::unexpected(std::move(key.error()));
            const auto i = info.match(*key);
            return i < info.size() ? FieldEvent::field(i) : FieldEvent::unknown_key();
        }
        case Family::uint:
            pos_ += h->size;
            return h->count < info.size() ? FieldEvent::field(static_cast<std::size_t>(h->count))
                                          : FieldEvent::unknown_key();
        default: return std::unexpected(type_error(*h, expect::field_identifier));
    }
}

DecodeResult<std::size_t> MsgpackReader::variant_by_name(const EnumInfo& info, std::string_view name) const {
    if (auto i = info.match(name)) return *i;
    return std::unexpected(
        locate(DecodeError::unknown_variant(lossy_utf8(name), info.type_name, info.alternatives())));
}

// A variant named by text or bytes, or given by its index.
DecodeResult<std::size_t> MsgpackReader::variant_by_header(const EnumInfo& info) {
    auto h = peek_header();
    if (!h) return std::unexpected(std::move(h.error()));
    switch (h->family) {
        case Family::str:
        case Family::bin: {
            pos_ += h->size;
            auto name = take_payload(h->count);
            if (!name) return std::unexpected(std::move(name.error()));
            return variant_by_name(info, *name);
        }
        case Family::uint:
            if (h->count >= info.size())
                return std::unexpected(locate(DecodeError::invalid_value(Found::unsigned_integer(h->count),
                                                                         expect::variant_index(info.size()))));
            pos_ += h->size;
            return static_cast<std::size_t>(h->count);
        default: return std::unexpected(type_error(*h, expect::variant_identifier));
    }
}

DecodeResult<std::size_t> MsgpackReader::begin_enum(const EnumInfo& info) {
    auto h = peek_header();
    if (!h) return std::unexpected(std::move(h.error()));
    switch (h->family) {
        case Family::str:
        case Family::bin:
        case Family::uint: {
            auto i = variant_by_header(info);
            if (!i) return i;
            variant_has_content_ = false;
            if (auto p = push(Frame::Kind::bare_variant, 0, false); !p) return std::unexpected(std::move(p.error()));
            return i;
        }
        case Family::map: {
            // A variant with content is a map of exactly one entry.
            if (h->count != 1) return std::unexpected(locate(DecodeError::length_mismatch(h->count)));
            pos_ += h->size;
            if (auto p = push(Frame::Kind::variant, 1); !p) return std::unexpected(std::move(p.error()));
            auto i = variant_by_header(info);
            if (!i) return i;
            variant_has_content_ = true;
            return i;
        }
        // Anything else stands where the identifier should: a signed
        // encoding is refused even when its value would be a valid index.
        default: return std::unexpected(type_error(*h, expect::variant_identifier));
    }
}

DecodeResult<void> MsgpackReader::variant_content(const EnumInfo& info, std::size_t index) {
    const auto& v = info.variants[index];
    if (!variant_has_content_) {
        // A bare name: right for a unit variant only.
        if (v.kind == VariantKind::unit) return {};
        return std::unexpected(
            locate(DecodeError::invalid_type(Found::of(Found::Kind::unit_variant), variant_expectation(v.kind))));
    }
    switch (v.kind) {
        case VariantKind::unit: {
            // The marker alone decides, so a number cut short after it is
            // refused as the wrong marker, not as the end of the data.
            if (pos_ == in_.size()) return std::unexpected(locate(end_of_input()));
            if (in_[pos_] != 0xC0) return std::unexpected(locate(DecodeError::type_mismatch(marker_name(in_[pos_]))));
            ++pos_;
            return {};
        }
        case VariantKind::newtype: return {};
        case VariantKind::tuple: {
            auto h = take_header_of(Family::array, expect::tuple_variant);
            if (!h) return std::unexpected(std::move(h.error()));
            return push(Frame::Kind::tuple, h->count);
        }
        case VariantKind::structure: {
            if (v.fields == nullptr) return std::unexpected(locate(DecodeError::custom("struct variant without fields")));
            return open_record(*v.fields);
        }
    }
    return {};
}

DecodeResult<void> MsgpackReader::end_variant(const EnumInfo&, std::size_t) {
    pop();
    return {};
}

}  // namespace quelt_core::codec
