// src/core/codec/reader.h
#pragma once

// The generic reader: `read<T>(r)` pulls any described type (see record.h)
// out of a Reader. The record algorithm (keys in the order they stand,
// unknown keys skipped, duplicates refused before their second value,
// defaults or the first missing field in declaration order, the positional
// form ending early) is written once, here; each encoding implements the
// Reader concept below.
//
// The Reader protocol. Every call returns DecodeResult<...>; the generic
// algorithm stops at the first error and hands it up unchanged. Errors the
// generic algorithm raises itself go through `r.locate(err)`, which stamps
// the reader's encoding and current position.
//
//   peek_kind()            what the next value is, without consuming it
//                          (for Codec<T> overrides that accept several forms)
//   read_bool()            a boolean                     (expectation "a boolean")
//   read_u64(exp)          a non-negative integer; a negative one is an
//                          invalid-value error, anything else invalid-type,
//                          both naming `exp` ("u8", "u64", ...)
//   read_i64(exp)          a signed integer; one beyond i64 is invalid-value
//   read_f64(exp)          a number ("f32" / "f64"); integers are accepted
//   read_string()          a text                        (expectation "a string")
//   read_bytes()           raw bytes
//   read_decimal_text()    OPTIONAL hook: the text of a decimal; an encoding
//                          that also takes numbers turns them into their
//                          shortest text here. Without it, read_string().
//   read_decimal()         OPTIONAL hook, preferred over the one above: the
//                          decimal itself, parsed from the input in place
//                          (the hot path of venue frames: no text copied)
//   checkpoint(), rewind(c) OPTIONAL: remember the position before a value
//                          and go back to it; untagged variant types need it
//   begin_tagged(tag, info, other) OPTIONAL: the variant index an internally
//                          tagged value names in its member `tag`, the value
//                          itself not consumed; internally tagged types need it
//   skip_value()           reads one whole value of any kind and drops it,
//                          within the reader's nesting budget
//
//   option:   begin_option() -> false: an absent value was consumed, done.
//                            -> true: one value follows, then end_option().
//   sequence: begin_seq() -> size hint (when known up front; a reader never
//             reports more elements than its remaining input can hold);
//             loop seq_next() -> true: one value follows; false: the
//             sequence ended and is closed.
//   tuple:    begin_tuple(n); up to n times seq_next() + value; a false from
//             seq_next() means the tuple ended early and is closed (the
//             generic code reports the invalid-length error); after n
//             values end_tuple(n) fails with the encoding's too-long error
//             when more remain, and closes the tuple otherwise.
//   map:      begin_map() -> size hint; loop map_next() -> true: the key
//             value follows, then map_value(), then the value; false: closed.
//   record:   begin_record(info); loop next_field(info):
//               field i    the value of field i follows (the reader has
//                          matched the key: exact bytes, aliases, and any
//                          encoding-specific key forms such as integers)
//               unknown    a key the record does not declare; its value
//                          follows and the generic code skips it
//               end        the record is closed; `positional` with
//                          `present` elements when it came as a list
//             A reader refuses a positional record longer than the record
//             itself (the encoding's error) when it reaches the extra
//             element.
//   enum:     begin_enum(info) -> the variant index (the reader matches the
//             name or index and raises the unknown-variant / variant-index
//             errors); variant_content(info, index) checks the form of the
//             content against the variant's kind and opens it:
//               unit       nothing follows
//               newtype    one value follows
//               tuple      as a tuple after begin_tuple(arity)
//               structure  as a record after begin_record(*fields)
//             then end_variant(info, index) closes the variant.
//
// Nesting budgets are the reader's: every begin_* and skip_value() counts.

#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <boost/describe/members.hpp>
#include <boost/mp11/algorithm.hpp>

#include "core/codec/error.h"
#include "core/codec/record.h"
#include "core/codec/writer.h"
#include "core/util/decimal.h"

namespace quelt_core::codec {

// What the next value looks like, as far as an encoding can tell.
enum class ValueKind { none, boolean, integer, floating, string, bytes, sequence, map, variant, other };

// The expectation an error names when a variant's content has the wrong shape.
inline std::string_view variant_expectation(VariantKind kind) {
    switch (kind) {
        case VariantKind::unit: return expect::unit_variant;
        case VariantKind::newtype: return expect::newtype_variant;
        case VariantKind::tuple: return expect::tuple_variant;
        case VariantKind::structure: return expect::struct_variant;
    }
    return expect::unit_variant;
}

struct FieldEvent {
    enum class Kind { field, unknown, end };
    Kind kind = Kind::end;
    std::size_t index = 0;     // Kind::field: the field's position
    bool positional = false;   // Kind::end: the record came as a list...
    std::size_t present = 0;   // ...of this many elements

    static FieldEvent field(std::size_t i) { return {.kind = Kind::field, .index = i}; }
    static FieldEvent unknown_key() { return {.kind = Kind::unknown}; }
    static FieldEvent end() { return {.kind = Kind::end}; }
    static FieldEvent end_of_list(std::size_t n) {
        return {.kind = Kind::end, .positional = true, .present = n};
    }
};

template <class R>
concept Reader = requires(R& r, const RecordInfo& ri, const EnumInfo& ei, std::size_t n,
                          std::string_view exp, DecodeError e) {
    { R::encoding } -> std::convertible_to<Encoding>;
    { r.peek_kind() } -> std::same_as<DecodeResult<ValueKind>>;
    { r.read_bool() } -> std::same_as<DecodeResult<bool>>;
    { r.read_u64(exp) } -> std::same_as<DecodeResult<std::uint64_t>>;
    { r.read_i64(exp) } -> std::same_as<DecodeResult<std::int64_t>>;
    { r.read_f64(exp) } -> std::same_as<DecodeResult<double>>;
    { r.read_string() } -> std::same_as<DecodeResult<std::string>>;
    { r.read_bytes() } -> std::same_as<DecodeResult<std::vector<std::uint8_t>>>;
    { r.skip_value() } -> std::same_as<DecodeResult<void>>;
    { r.begin_option() } -> std::same_as<DecodeResult<bool>>;
    { r.end_option() } -> std::same_as<DecodeResult<void>>;
    { r.begin_seq() } -> std::same_as<DecodeResult<std::optional<std::size_t>>>;
    { r.seq_next() } -> std::same_as<DecodeResult<bool>>;
    { r.begin_tuple(n) } -> std::same_as<DecodeResult<void>>;
    { r.end_tuple(n) } -> std::same_as<DecodeResult<void>>;
    { r.begin_map() } -> std::same_as<DecodeResult<std::optional<std::size_t>>>;
    { r.map_next() } -> std::same_as<DecodeResult<bool>>;
    { r.map_value() } -> std::same_as<DecodeResult<void>>;
    { r.begin_record(ri) } -> std::same_as<DecodeResult<void>>;
    { r.next_field(ri) } -> std::same_as<DecodeResult<FieldEvent>>;
    { r.begin_enum(ei) } -> std::same_as<DecodeResult<std::size_t>>;
    { r.variant_content(ei, n) } -> std::same_as<DecodeResult<void>>;
    { r.end_variant(ei, n) } -> std::same_as<DecodeResult<void>>;
    { r.locate(std::move(e)) } -> std::same_as<DecodeError>;
};

template <class T, Reader R>
[[nodiscard]] DecodeResult<void> read_into(R& r, T& out);

namespace detail {

// A size hint is only a hint: the reader bounds it by its input, and this
// bounds what one header may make the reader reserve.
inline constexpr std::size_t max_reserve = 4096;

template <class T>
constexpr std::string_view integer_expectation() {
    constexpr bool u = std::is_unsigned_v<T>;
    switch (sizeof(T)) {
        case 1: return u ? "u8" : "i8";
        case 2: return u ? "u16" : "i16";
        case 4: return u ? "u32" : "i32";
        default: return u ? "u64" : "i64";
    }
}

template <Reader R>
DecodeError located(R& r, DecodeError e) {
    return r.locate(std::move(e));
}

template <Integer T, Reader R>
DecodeResult<void> read_integer(R& r, T& out) {
    constexpr auto exp = integer_expectation<T>();
    if constexpr (std::is_unsigned_v<T>) {
        auto v = r.read_u64(exp);
        if (!v) return std::unexpected(std::move(v.error()));
        if (*v > std::numeric_limits<T>::max())
            return std::unexpected(located(r, DecodeError::invalid_value(Found::unsigned_integer(*v), exp)));
        out = static_cast<T>(*v);
    } else {
        auto v = r.read_i64(exp);
        if (!v) return std::unexpected(std::move(v.error()));
        if (*v > std::numeric_limits<T>::max() || *v < std::numeric_limits<T>::min()) {
            const auto found = *v < 0 ? Found::signed_integer(*v)
                                      : Found::unsigned_integer(static_cast<std::uint64_t>(*v));
            return std::unexpected(located(r, DecodeError::invalid_value(found, exp)));
        }
        out = static_cast<T>(*v);
    }
    return {};
}

template <Reader R>
DecodeResult<void> read_decimal(R& r, util::Decimal& out) {
    if constexpr (requires { { r.read_decimal() } -> std::same_as<DecodeResult<util::Decimal>>; }) {
        auto d = r.read_decimal();
        if (!d) return std::unexpected(std::move(d.error()));
        out = *d;
        return {};
    }
    DecodeResult<std::string> text = [&] {
        if constexpr (requires { { r.read_decimal_text() } -> std::same_as<DecodeResult<std::string>>; })
            return r.read_decimal_text();
        else
            return r.read_string();
    }();
    if (!text) return std::unexpected(std::move(text.error()));
    auto d = util::Decimal::parse(*text);
    if (!d) return std::unexpected(located(r, DecodeError::invalid_value(Found::string(*text), expect::decimal)));
    out = *d;
    return {};
}

template <DescribedRecord T, Reader R>
DecodeResult<void> read_field(R& r, T& out, std::size_t i) {
    constexpr auto n = RecordMeta<T>::size;
    if constexpr (n == 0) {
        return {};
    } else {
        return boost::mp11::mp_with_index<n>(i, [&](auto I) -> DecodeResult<void> {
            using D = boost::mp11::mp_at_c<Members<T>, I>;
            return read_into(r, out.*D::pointer);
        });
    }
}

// `variant` names the struct variant whose content this is, for the
// length error of a short positional form.
struct VariantOwner {
    const EnumInfo* info = nullptr;
    std::size_t index = 0;
};

// The error of field `k`, which stood nowhere and has neither a default nor
// (in the keyed form) an absent value. The position named is the missing
// field's own: behind a short array a defaulted field may stand first, e.g.
// [] for a record whose first field has a default names position 1. Built
// here, once, rather than in every record's reader.
inline DecodeError missing_field_error(const RecordInfo& info, std::size_t k, bool positional,
                                       VariantOwner variant) {
    if (!positional) return DecodeError::missing_field(info.keys[k], info.type_name);
    return DecodeError::invalid_length(
        k, variant.info ? expect::struct_variant_elements(variant.info->type_name,
                                                          variant.info->variants[variant.index].name, info.size())
                        : expect::record_elements(info.type_name, info.size()));
}

template <DescribedRecord T>
inline constexpr auto optional_fields = [] {
    std::array<bool, RecordMeta<T>::size> a{};
    std::size_t i = 0;
    boost::mp11::mp_for_each<Members<T>>([&](auto d) {
        a[i++] = is_optional<std::remove_cvref_t<decltype(std::declval<T&>().*d.pointer)>>::value;
    });
    return a;
}();

// Fields that stood nowhere: their default, an absent optional, or the
// error of the first one that has neither. Which it is comes from constant
// tables, so a field costs its record's reader code only when it has a
// default or is optional.
template <DescribedRecord T, Reader R, std::size_t N>
DecodeResult<void> finish_record(R& r, T& out, const RecordInfo& info, const std::array<bool, N>& seen,
                                 const FieldEvent& end, VariantOwner variant) {
    using Meta = RecordMeta<T>;
    bool defaults_needed = false;
    bool absent_left = false;
    for (std::size_t k = 0; k < N; ++k) {
        if (seen[k]) continue;
        if (Meta::defaulted[k]) {
            defaults_needed = true;
        } else if (optional_fields<T>[k] && !end.positional) {
            absent_left = true;
        } else {
            return std::unexpected(located(r, missing_field_error(info, k, end.positional, variant)));
        }
    }
    if (!defaults_needed && !absent_left) return {};
    // Built only when a field needs its default. On the heap, because g++ 12
    // warns falsely about an optional of a record that holds a variant.
    std::unique_ptr<T> defaults;
    if (defaults_needed) defaults = std::make_unique<T>();
    boost::mp11::mp_for_each<boost::mp11::mp_iota_c<N>>([&](auto I) {
        if (seen[I]) return;
        using D = boost::mp11::mp_at_c<Members<T>, I>;
        if constexpr (Meta::defaulted[I])
            out.*D::pointer = std::move((*defaults).*D::pointer);
        else if constexpr (optional_fields<T>[I])
            (out.*D::pointer).reset();
    });
    return {};
}

// The body of a record after its opening: shared by records and the
// content of struct variants.
template <DescribedRecord T, Reader R>
DecodeResult<void> read_record_body(R& r, T& out, const RecordInfo& info, VariantOwner variant = {}) {
    std::array<bool, RecordMeta<T>::size> seen{};
    for (;;) {
        auto ev = r.next_field(info);
        if (!ev) return std::unexpected(std::move(ev.error()));
        switch (ev->kind) {
            case FieldEvent::Kind::end:
                return finish_record(r, out, info, seen, *ev, variant);
            case FieldEvent::Kind::unknown:
                if (auto s = r.skip_value(); !s) return s;
                break;
            case FieldEvent::Kind::field: {
                const auto i = ev->index;
                if (i >= seen.size()) {
                    if (auto s = r.skip_value(); !s) return s;
                    break;
                }
                // Refused before the second value is read, equal or not.
                if (seen[i]) return std::unexpected(located(r, DecodeError::duplicate_field(info.keys[i], info.type_name)));
                seen[i] = true;
                if (auto f = read_field(r, out, i); !f) return f;
                break;
            }
        }
    }
}

// The expectation text is built only when the sequence ends early: tuples
// sit on the hot path of frame decoding (price levels), where formatting it
// for every element would cost more than the read.
template <Reader R, class MakeExpectation>
DecodeResult<void> expect_element(R& r, std::size_t index, MakeExpectation&& make_expectation) {
    auto more = r.seq_next();
    if (!more) return std::unexpected(std::move(more.error()));
    if (!*more) return std::unexpected(located(r, DecodeError::invalid_length(index, make_expectation())));
    return {};
}

template <DescribedRecord A, Reader R>
DecodeResult<void> read_tuple_fields(R& r, A& out, const EnumInfo& info, std::size_t index) {
    constexpr auto n = RecordMeta<A>::size;
    const auto expectation = [&] {
        return expect::tuple_variant_elements(info.type_name, info.variants[index].name, n);
    };
    DecodeResult<void> result;
    std::size_t k = 0;
    boost::mp11::mp_for_each<Members<A>>([&](auto d) {
        if (!result) return;
        if (auto e = expect_element(r, k++, expectation); !e) {
            result = e;
            return;
        }
        result = read_into(r, out.*d.pointer);
    });
    if (!result) return result;
    return r.end_tuple(n);
}

template <class A, Reader R>
DecodeResult<void> read_alternative(R& r, A& out, const EnumInfo& info, std::size_t index) {
    if constexpr (DescribedRecord<A>) {
        switch (info.variants[index].kind) {
            case VariantKind::unit:
                return {};
            case VariantKind::newtype:
                return read_field(r, out, 0);
            case VariantKind::tuple:
                return read_tuple_fields(r, out, info, index);
            case VariantKind::structure:
                return read_record_body(r, out, record_info<A>(), VariantOwner{&info, index});
        }
    }
    return {};
}

// One alternative of an untagged or internally tagged type: a newtype is
// its one field, anything else a record.
template <class A, Reader R>
DecodeResult<void> read_content_alone(R& r, A& out) {
    if constexpr (DescribedRecord<A>) {
        if constexpr (alternative_kind<A>() == VariantKind::newtype)
            return read_field(r, out, 0);
        else
            return read_into(r, out);
    } else {
        static_assert(always_false<A>, "an alternative of a variant type must be a described struct");
    }
}

template <VariantEnum T, Reader R>
DecodeResult<void> read_untagged(R& r, T& out) {
    if constexpr (!requires { r.rewind(r.checkpoint()); }) {
        static_assert(always_false<R>, "untagged variant types need a reader that can go back (JSON)");
        return {};
    } else {
        using Base = variant_base_t<T>;
        const auto mark = r.checkpoint();
        bool matched = false;
        boost::mp11::mp_for_each<boost::mp11::mp_iota_c<std::variant_size_v<Base>>>([&](auto I) {
            if (matched) return;
            r.rewind(mark);
            matched = read_content_alone(r, static_cast<Base&>(out).template emplace<I>()).has_value();
        });
        if (matched) return {};
        r.rewind(mark);
        // Placed at the end of the value that matched nothing.
        if (auto s = r.skip_value(); !s) return s;
        return std::unexpected(located(
            r, DecodeError::custom("data did not match any variant of untagged enum " + std::string(type_name<T>()))));
    }
}

template <VariantEnum T, Reader R>
DecodeResult<void> read_internally_tagged(R& r, T& out) {
    if constexpr (!requires(const EnumInfo& info) { r.begin_tagged(enum_tag<T>(), info, std::nullopt); }) {
        static_assert(always_false<R>, "internally tagged variant types need a reader that can look ahead (JSON)");
        return {};
    } else {
        using Base = variant_base_t<T>;
        auto index = r.begin_tagged(enum_tag<T>(), enum_info<T>(), VariantEnumMeta<T>::other);
        if (!index) return std::unexpected(std::move(index.error()));
        return boost::mp11::mp_with_index<std::variant_size_v<Base>>(*index, [&](auto I) -> DecodeResult<void> {
            using A = std::variant_alternative_t<I, Base>;
            static_assert(alternative_kind<A>() != VariantKind::tuple,
                          "an internally tagged variant holds an object: a struct, unit or newtype");
            return read_content_alone(r, static_cast<Base&>(out).template emplace<I>());
        });
    }
}

// Element by element with an early return: no result object is carried
// through the elements, which a price level (two decimals) would pay for
// on every level of a depth frame.
template <std::size_t I, class T, Reader R, class MakeExpectation>
DecodeResult<void> read_tuple_elements(R& r, T& out, const MakeExpectation& expectation) {
    if constexpr (I == std::tuple_size_v<T>) {
        return {};
    } else {
        if (auto e = expect_element(r, I, expectation); !e) return e;
        if (auto v = read_into(r, std::get<I>(out)); !v) return v;
        return read_tuple_elements<I + 1>(r, out, expectation);
    }
}

template <class T, Reader R>
DecodeResult<void> read_tuple(R& r, T& out) {
    constexpr auto n = std::tuple_size_v<T>;
    if (auto b = r.begin_tuple(n); !b) return b;
    const auto expectation = [] { return expect::tuple(n); };
    if (auto e = read_tuple_elements<0>(r, out, expectation); !e) return e;
    return r.end_tuple(n);
}

}  // namespace detail

// The described form of a value, bypassing any Codec<T> override: what an
// override calls for the ordinary path.
template <class T, Reader R>
[[nodiscard]] DecodeResult<void> generic_read(R& r, T& out) {
    using namespace detail;
    if constexpr (std::same_as<T, bool>) {
        auto v = r.read_bool();
        if (!v) return std::unexpected(std::move(v.error()));
        out = *v;
        return {};
    } else if constexpr (Integer<T>) {
        return read_integer(r, out);
    } else if constexpr (std::floating_point<T>) {
        auto v = r.read_f64(std::same_as<T, float> ? expect::f32 : expect::f64);
        if (!v) return std::unexpected(std::move(v.error()));
        if constexpr (std::same_as<T, float>) {
            // A finite double that would round beyond the largest float has
            // no float (the conversion is undefined); infinities and NaN
            // carry over as they are. The bound is halfway between the
            // largest float and 2^128, so the text of the largest float
            // ("3.4028235e38", a little above it) still reads.
            constexpr double beyond_float = 0x1.ffffffp+127;
            const double magnitude = *v < 0 ? -*v : *v;
            if (magnitude >= beyond_float && magnitude != std::numeric_limits<double>::infinity())
                return std::unexpected(located(r, DecodeError::invalid_value(Found::floating(*v), expect::f32)));
        }
        out = static_cast<T>(*v);
        return {};
    } else if constexpr (std::same_as<T, std::string>) {
        auto v = r.read_string();
        if (!v) return std::unexpected(std::move(v.error()));
        out = std::move(*v);
        return {};
    } else if constexpr (std::same_as<T, util::Decimal>) {
        return read_decimal(r, out);
    } else if constexpr (std::same_as<T, Bytes>) {
        auto v = r.read_bytes();
        if (!v) return std::unexpected(std::move(v.error()));
        out.data = std::move(*v);
        return {};
    } else if constexpr (is_optional<T>::value) {
        auto some = r.begin_option();
        if (!some) return std::unexpected(std::move(some.error()));
        if (!*some) {
            out.reset();
            return {};
        }
        if (auto v = read_into(r, out.emplace()); !v) return v;
        return r.end_option();
    } else if constexpr (DescribedEnum<T>) {
        const auto& info = enum_info<T>();
        auto index = r.begin_enum(info);
        if (!index) return std::unexpected(std::move(index.error()));
        if (auto c = r.variant_content(info, *index); !c) return c;
        if (auto e = r.end_variant(info, *index); !e) return e;
        out = DescribedEnumMeta<T>::values[*index];
        return {};
    } else if constexpr (VariantEnum<T> && untagged_enum<T>()) {
        return read_untagged(r, out);
    } else if constexpr (VariantEnum<T> && !enum_tag<T>().empty()) {
        return read_internally_tagged(r, out);
    } else if constexpr (VariantEnum<T>) {
        using Base = variant_base_t<T>;
        const auto& info = enum_info<T>();
        auto index = r.begin_enum(info);
        if (!index) return std::unexpected(std::move(index.error()));
        if (*index >= info.size())
            return std::unexpected(located(r, DecodeError::invalid_value(Found::unsigned_integer(*index),
                                                                         expect::variant_index(info.size()))));
        if (auto c = r.variant_content(info, *index); !c) return c;
        auto content = boost::mp11::mp_with_index<std::variant_size_v<Base>>(
            *index, [&](auto I) -> DecodeResult<void> {
                auto& alt = static_cast<Base&>(out).template emplace<I>();
                return read_alternative(r, alt, info, I);
            });
        if (!content) return content;
        return r.end_variant(info, *index);
    } else if constexpr (DescribedRecord<T>) {
        const auto& info = record_info<T>();
        if (auto b = r.begin_record(info); !b) return b;
        return read_record_body(r, out, info);
    } else if constexpr (MapLike<T>) {
        auto hint = r.begin_map();
        if (!hint) return std::unexpected(std::move(hint.error()));
        out.clear();
        for (;;) {
            auto more = r.map_next();
            if (!more) return std::unexpected(std::move(more.error()));
            if (!*more) return {};
            typename T::key_type key{};
            if (auto k = read_into(r, key); !k) return k;
            if (auto m = r.map_value(); !m) return m;
            typename T::mapped_type value{};
            if (auto v = read_into(r, value); !v) return v;
            out.insert_or_assign(std::move(key), std::move(value));
        }
    } else if constexpr (SetLike<T> || SequenceLike<T>) {
        auto hint = r.begin_seq();
        if (!hint) return std::unexpected(std::move(hint.error()));
        out.clear();
        if constexpr (requires { out.reserve(std::size_t{}); })
            if (*hint) out.reserve(std::min(**hint, max_reserve));
        for (;;) {
            auto more = r.seq_next();
            if (!more) return std::unexpected(std::move(more.error()));
            if (!*more) return {};
            typename T::value_type element{};
            if (auto v = read_into(r, element); !v) return v;
            if constexpr (SetLike<T>)
                out.insert(std::move(element));
            else
                out.push_back(std::move(element));
        }
    } else if constexpr (is_std_array<T>::value || is_tuple_like<T>::value) {
        return read_tuple(r, out);
    } else {
        static_assert(always_false<T>, "no stored form for this type: describe it or specialise Codec<T>");
    }
}

// Reads into `out` through its Codec<T> override when it has one, through
// the generic algorithm otherwise. On failure `out` may be partly filled.
template <class T, Reader R>
[[nodiscard]] DecodeResult<void> read_into(R& r, T& out) {
    if constexpr (requires { Codec<T>::read(r, out); })
        return Codec<T>::read(r, out);
    else
        return generic_read(r, out);
}

// Reads a whole T. Nothing thrown while reading (a file too large for the
// memory left, a record's own rules) escapes: it is the reader's error at
// the place it reached, and the file counts as unreadable.
template <class T, Reader R>
[[nodiscard]] DecodeResult<T> read(R& r) {
    try {
        T value{};
        if (auto ok = read_into(r, value); !ok) return std::unexpected(std::move(ok.error()));
        return value;
    } catch (const std::bad_alloc&) {
        return std::unexpected(r.locate(DecodeError::syntax("out of memory")));
    } catch (const std::exception& e) {
        return std::unexpected(r.locate(DecodeError::custom(e.what())));
    }
}

}  // namespace quelt_core::codec
