// src/core/codec/writer.h
#pragma once

// The generic writer: `write(w, value)` turns any described type (see
// record.h) into the primitive events of a Writer. Each encoding implements
// the Writer concept once and gets every record for free.
//
// Event order the generic algorithm produces (and a Writer may rely on):
//   scalar        write_bool / write_uint / write_int / write_f32 / write_f64 /
//                 write_str / write_bytes
//   decimal       write_decimal(d) when the writer has it, else write_str(d.to_string())
//   optional      write_none()  |  begin_some(), <value>, end_some()
//   sequence      begin_seq(n), { seq_element(), <value> } x n, end_seq()
//   tuple         begin_tuple(n), { tuple_element(), <value> } x n, end_tuple()
//                 (std::array, std::pair, std::tuple)
//   map           begin_map(n), { map_key(), <key>, map_value(), <value> } x n, end_map()
//   record        begin_record(type, n), { field(key), <value> } x n, end_record()
//   unit variant  write_unit_variant(type, index, name)
//   newtype       begin_newtype_variant(type, index, name), <value>, end_newtype_variant()
//   tuple variant begin_tuple_variant(type, index, name, n),
//                 { tuple_element(), <value> } x n, end_tuple_variant()
//   struct variant begin_struct_variant(type, index, name, n),
//                 { field(key), <value> } x n, end_struct_variant()
//   untagged      the alternative alone: a newtype's one value, or a record
//   internally tagged  begin_record(name, n + 1), field(tag), write_str(name),
//                 the fields, end_record(); the `other` alternative writes
//                 its own fields only (they hold the tag)
//
// Writers are sticky on failure: the first `fail(EncodeError)` is kept and
// reported by the encoding's entry point; later events may be ignored. Only
// the encoder fails (a length the format cannot hold, a form the encoding
// cannot express), never the value.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

#include <boost/describe/members.hpp>
#include <boost/mp11/algorithm.hpp>

#include "core/codec/error.h"
#include "core/codec/record.h"
#include "core/util/decimal.h"

namespace quelt_core::codec {

template <class W>
concept Writer = requires(W& w, bool b, std::uint64_t u, std::int64_t i, float f, double d,
                          std::string_view s, std::size_t n, unsigned bits, const Bytes& bytes,
                          EncodeError e) {
    { W::encoding } -> std::convertible_to<Encoding>;
    w.write_bool(b);
    w.write_uint(u, bits);
    w.write_int(i, bits);
    w.write_f32(f);
    w.write_f64(d);
    w.write_str(s);
    w.write_bytes(bytes);
    w.write_none();
    w.begin_some();
    w.end_some();
    w.begin_seq(n);
    w.seq_element();
    w.end_seq();
    w.begin_tuple(n);
    w.tuple_element();
    w.end_tuple();
    w.begin_map(n);
    w.map_key();
    w.map_value();
    w.end_map();
    w.begin_record(s, n);
    w.field(s);
    w.end_record();
    w.write_unit_variant(s, n, s);
    w.begin_newtype_variant(s, n, s);
    w.end_newtype_variant();
    w.begin_tuple_variant(s, n, s, n);
    w.end_tuple_variant();
    w.begin_struct_variant(s, n, s, n);
    w.end_struct_variant();
    w.fail(std::move(e));
    { w.failed() } -> std::convertible_to<bool>;
};

template <Writer W, class T>
void write(W& w, const T& value);

namespace detail {

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

template <class T>
struct is_std_array : std::false_type {};
template <class T, std::size_t N>
struct is_std_array<std::array<T, N>> : std::true_type {};

template <class T>
struct is_tuple_like : std::false_type {};
template <class A, class B>
struct is_tuple_like<std::pair<A, B>> : std::true_type {};
template <class... Ts>
struct is_tuple_like<std::tuple<Ts...>> : std::true_type {};

template <class T>
concept MapLike = requires(T& m, const typename T::key_type& k, typename T::mapped_type v) {
    typename T::key_type;
    typename T::mapped_type;
    m.insert_or_assign(k, std::move(v));
    m.begin();
    m.end();
    m.size();
};

template <class T>
concept SetLike = !MapLike<T> && requires(T& s, typename T::value_type v) {
    typename T::key_type;
    s.insert(std::move(v));
    s.begin();
    s.end();
    s.size();
} && std::same_as<typename T::key_type, typename T::value_type>;

template <class T>
concept SequenceLike = !std::same_as<T, std::string> && requires(T& s, typename T::value_type v) {
    s.push_back(std::move(v));
    s.begin();
    s.end();
    s.size();
};

template <class T>
concept Integer = std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char>;

// A writer that stores a record's values by place rather than by key (its
// `positional_records()` is true) cannot leave a field out without shifting
// every later value into the wrong field; it writes none for an absent one
// even where the record's rules omit it.
template <class W>
bool writes_records_by_place(const W& w) {
    if constexpr (requires { { w.positional_records() } -> std::convertible_to<bool>; })
        return w.positional_records();
    else
        return false;
}

template <class R, class W>
bool omits_absent(const W& w) {
    return RecordMeta<R>::omit_absent && !writes_records_by_place(w);
}

template <Writer W, DescribedRecord T>
void write_fields(W& w, const T& value) {
    std::size_t index = 0;
    [[maybe_unused]] const bool omit = omits_absent<T>(w);
    boost::mp11::mp_for_each<Members<T>>([&](auto d) {
        const auto& member = value.*d.pointer;
        const std::string_view key = RecordMeta<T>::keys[index++];
        using M = std::remove_cvref_t<decltype(member)>;
        if constexpr (is_optional<M>::value)
            if (omit && !member) return;
        w.field(key);
        write(w, member);
    });
}

template <DescribedRecord T, class W>
std::size_t written_field_count([[maybe_unused]] const W& w, const T& value) {
    if constexpr (!RecordMeta<T>::omit_absent) {
        return RecordMeta<T>::size;
    } else {
        if (writes_records_by_place(w)) return RecordMeta<T>::size;
        std::size_t n = 0;
        boost::mp11::mp_for_each<Members<T>>([&](auto d) {
            const auto& member = value.*d.pointer;
            using M = std::remove_cvref_t<decltype(member)>;
            if constexpr (is_optional<M>::value)
                n += member ? 1 : 0;
            else
                ++n;
        });
        return n;
    }
}

template <Writer W, class A>
void write_alternative(W& w, const EnumInfo& info, std::size_t index, const A& alt) {
    const auto& v = info.variants[index];
    switch (v.kind) {
        case VariantKind::unit:
            w.write_unit_variant(info.type_name, index, v.name);
            return;
        case VariantKind::newtype:
            if constexpr (DescribedRecord<A>) {
                w.begin_newtype_variant(info.type_name, index, v.name);
                boost::mp11::mp_for_each<Members<A>>([&](auto d) { write(w, alt.*d.pointer); });
                w.end_newtype_variant();
            }
            return;
        case VariantKind::tuple:
            if constexpr (DescribedRecord<A>) {
                w.begin_tuple_variant(info.type_name, index, v.name, v.arity);
                boost::mp11::mp_for_each<Members<A>>([&](auto d) {
                    w.tuple_element();
                    write(w, alt.*d.pointer);
                });
                w.end_tuple_variant();
            }
            return;
        case VariantKind::structure:
            if constexpr (DescribedRecord<A>) {
                w.begin_struct_variant(info.type_name, index, v.name, written_field_count(w, alt));
                write_fields(w, alt);
                w.end_struct_variant();
            }
            return;
    }
}

template <Writer W, class A>
void write_content_alone(W& w, const A& alt) {
    if constexpr (alternative_kind<A>() == VariantKind::newtype)
        boost::mp11::mp_for_each<Members<A>>([&](auto d) { write(w, alt.*d.pointer); });
    else
        write(w, alt);
}

template <Writer W, class T, class A>
void write_internally_tagged(W& w, const EnumInfo& info, std::size_t index, const A& alt) {
    if (VariantEnumMeta<T>::other == index) {
        write(w, alt);
        return;
    }
    const auto name = info.variants[index].name;
    const auto tagged = [&](const auto& record) {
        w.begin_record(name, written_field_count(record) + 1);
        w.field(enum_tag<T>());
        w.write_str(name);
        write_fields(w, record);
        w.end_record();
    };
    constexpr auto kind = alternative_kind<A>();
    if constexpr (kind == VariantKind::newtype) {
        const auto& inner = alt.*boost::mp11::mp_front<Members<A>>::pointer;
        static_assert(DescribedRecord<std::remove_cvref_t<decltype(inner)>>,
                      "an internally tagged newtype variant holds a record");
        tagged(inner);
    } else {
        static_assert(kind != VariantKind::tuple, "an internally tagged variant holds an object, not a tuple");
        tagged(alt);
    }
}

}  // namespace detail

// The described form of a value, bypassing any Codec<T> override: what an
// override calls for the ordinary path.
template <Writer W, class T>
void generic_write(W& w, const T& value) {
    using namespace detail;
    if constexpr (std::same_as<T, bool>) {
        w.write_bool(value);
    } else if constexpr (Integer<T> && std::is_unsigned_v<T>) {
        w.write_uint(static_cast<std::uint64_t>(value), sizeof(T) * 8);
    } else if constexpr (Integer<T>) {
        w.write_int(static_cast<std::int64_t>(value), sizeof(T) * 8);
    } else if constexpr (std::same_as<T, float>) {
        w.write_f32(value);
    } else if constexpr (std::same_as<T, double>) {
        w.write_f64(value);
    } else if constexpr (std::same_as<T, std::string> || std::same_as<T, std::string_view>) {
        w.write_str(value);
    } else if constexpr (std::same_as<T, util::Decimal>) {
        if constexpr (requires { w.write_decimal(value); })
            w.write_decimal(value);
        else
            w.write_str(value.to_string());
    } else if constexpr (std::same_as<T, Bytes>) {
        w.write_bytes(value);
    } else if constexpr (is_optional<T>::value) {
        if (!value) {
            w.write_none();
        } else {
            w.begin_some();
            write(w, *value);
            w.end_some();
        }
    } else if constexpr (DescribedEnum<T>) {
        const auto& info = enum_info<T>();
        const auto& values = DescribedEnumMeta<T>::values;
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (values[i] == value) {
                w.write_unit_variant(info.type_name, i, info.variants[i].name);
                return;
            }
        }
        w.fail(EncodeError{std::string("value outside enum ") + std::string(info.type_name)});
    } else if constexpr (VariantEnum<T>) {
        const auto& info = enum_info<T>();
        const variant_base_t<T>& base = value;
        if (base.valueless_by_exception()) {
            w.fail(EncodeError{std::string("valueless ") + std::string(info.type_name)});
            return;
        }
        std::visit(
            [&](const auto& alt) {
                if constexpr (untagged_enum<T>())
                    write_content_alone(w, alt);
                else if constexpr (!enum_tag<T>().empty())
                    write_internally_tagged<W, T>(w, info, base.index(), alt);
                else
                    write_alternative(w, info, base.index(), alt);
            },
            base);
    } else if constexpr (DescribedRecord<T>) {
        w.begin_record(stored_type_name<T>(), written_field_count(w, value));
        write_fields(w, value);
        w.end_record();
    } else if constexpr (MapLike<T>) {
        w.begin_map(value.size());
        for (const auto& [k, v] : value) {
            w.map_key();
            write(w, k);
            w.map_value();
            write(w, v);
        }
        w.end_map();
    } else if constexpr (SetLike<T> || SequenceLike<T>) {
        w.begin_seq(value.size());
        for (const auto& e : value) {
            w.seq_element();
            write(w, e);
        }
        w.end_seq();
    } else if constexpr (is_std_array<T>::value) {
        w.begin_tuple(value.size());
        for (const auto& e : value) {
            w.tuple_element();
            write(w, e);
        }
        w.end_tuple();
    } else if constexpr (is_tuple_like<T>::value) {
        w.begin_tuple(std::tuple_size_v<T>);
        std::apply(
            [&](const auto&... e) {
                ((w.tuple_element(), write(w, e)), ...);
            },
            value);
        w.end_tuple();
    } else {
        static_assert(always_false<T>, "no stored form for this type: describe it or specialise Codec<T>");
    }
}

// Writes `value` through its Codec<T> override when it has one, through the
// generic algorithm otherwise.
template <Writer W, class T>
void write(W& w, const T& value) {
    if (w.failed()) return;
    if constexpr (requires { Codec<T>::write(w, value); })
        Codec<T>::write(w, value);
    else
        generic_write(w, value);
}

}  // namespace quelt_core::codec
