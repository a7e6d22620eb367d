// src/core/codec/debug_text.h
#pragma once

// The Debug text of any described type, for logs and detailed error texts:
//
//   record          Exchange { name: Binance, market_type: Spot }
//   empty record    Name
//   unit variant    Spot
//   newtype         Name(x)          tuple variant  Name(a, b)
//   struct variant  Name { field: value }
//   text            "BTC" (quoted, with escapes)   decimal  27000.10
//   optional        None / Some(x)
//   list, array     [a, b]           map  {k: v}    pair, tuple  (a, b)
//
// The alternate form puts every field, element and entry on a line of its
// own, indented four blanks per level, each followed by a comma:
//
//   Exchange {
//       name: Binance,
//       market_type: Spot,
//   }
//
// Keys, secrets, passphrases and signatures never reach a log: a record
// names such fields in its rules and their values print as `***`.
//
//   struct ApiCredentialsRules {
//       static constexpr std::array secret{std::string_view{"api_key"}, std::string_view{"secret"}};
//   };
//   ApiCredentialsRules codec_rules(const ApiCredentials*);
//
// A type that is not described but has `debug_string()` (the error types)
// prints that text where it stands inside another value.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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

enum class DebugStyle { compact, alternate };

// The Debug writer is no stored or wire encoding: an override that keeps a
// form for one encoding does not apply to it.
inline constexpr Encoding debug_text_encoding = static_cast<Encoding>(0xFF);

namespace detail {

template <class T>
constexpr bool is_secret_field(std::string_view key) {
    using R = Rules<T>;
    if constexpr (requires { R::secret; })
        for (auto s : R::secret)
            if (s == key) return true;
    return false;
}

template <class T>
constexpr bool secret_rules_name_fields() {
    using R = Rules<T>;
    if constexpr (requires { R::secret; })
        for (auto s : R::secret)
            if (!RecordMeta<T>::names_field(s)) return false;
    return true;
}

}  // namespace detail

// Writes the Debug text through the generic Writer events. Records and
// variants are walked here rather than by the generic writer so that secret
// fields can be masked at any depth.
class DebugWriter {
public:
    static constexpr Encoding encoding = debug_text_encoding;

    explicit DebugWriter(DebugStyle style = DebugStyle::compact) : alternate_(style == DebugStyle::alternate) {}

    void write_bool(bool v);
    void write_uint(std::uint64_t v, unsigned bits);
    void write_int(std::int64_t v, unsigned bits);
    void write_f32(float v);
    void write_f64(double v);
    void write_str(std::string_view s);
    void write_decimal(const util::Decimal& d);
    void write_bytes(const Bytes& b);
    // The mask that stands for a secret value.
    void write_secret();
    // A type's own Debug text; the alternate form indents its lines.
    void write_verbatim(std::string_view text);

    void write_none();
    void begin_some();
    void end_some();

    void begin_seq(std::size_t n);
    void seq_element();
    void end_seq();
    void begin_tuple(std::size_t n);
    void tuple_element();
    void end_tuple();

    void begin_map(std::size_t n);
    void map_key();
    void map_value();
    void end_map();

    void begin_record(std::string_view type, std::size_t n);
    void field(std::string_view key);
    void end_record();

    void write_unit_variant(std::string_view type, std::size_t index, std::string_view name);
    void begin_newtype_variant(std::string_view type, std::size_t index, std::string_view name);
    void end_newtype_variant();
    void begin_tuple_variant(std::string_view type, std::size_t index, std::string_view name,
                             std::size_t n);
    void end_tuple_variant();
    void begin_struct_variant(std::string_view type, std::size_t index, std::string_view name,
                              std::size_t n);
    void end_struct_variant();

    // Debug text cannot fail; a value no form fits is described in place.
    void fail(EncodeError e);
    bool failed() const { return false; }

    std::string take() && { return std::move(out_); }

    template <class T>
    void write_value(const T& value);

    // Found by argument-dependent lookup from inside the generic writer, so
    // every nested value comes back to write_value().
    template <class T>
    friend void write(DebugWriter& w, const T& value) {
        w.write_value(value);
    }

private:
    enum class Shape : std::uint8_t { record, named_tuple, tuple, list, map };
    struct Frame {
        Shape shape;
        bool empty;
        std::size_t count;
        bool first = true;
    };

    void open(Shape shape, std::string_view name, std::size_t n);
    void element();
    void close();
    void newline();

    template <class A>
    void write_alternative(const EnumInfo& info, std::size_t index, const A& alt);
    template <class T>
    void write_fields(const T& value);

    bool alternate_;
    std::string out_;
    std::vector<Frame> frames_;
    std::size_t depth_ = 0;  // open frames with content: the indentation level
};

template <class T>
void DebugWriter::write_fields(const T& value) {
    static_assert(detail::secret_rules_name_fields<T>(), "a secret rule names a field the record does not have");
    boost::mp11::mp_for_each<Members<T>>([&](auto d) {
        using D = decltype(d);
        field(D::name);
        if constexpr (detail::is_secret_field<T>(D::name))
            write_secret();
        else
            write_value(value.*d.pointer);
    });
}

template <class A>
void DebugWriter::write_alternative(const EnumInfo& info, std::size_t index, const A& alt) {
    const auto& v = info.variants[index];
    if constexpr (DescribedRecord<A>) {
        switch (v.kind) {
            case VariantKind::unit:
                write_unit_variant(info.type_name, index, v.name);
                return;
            case VariantKind::newtype:
                begin_newtype_variant(info.type_name, index, v.name);
                break;
            case VariantKind::tuple:
                begin_tuple_variant(info.type_name, index, v.name, v.arity);
                break;
            case VariantKind::structure:
                begin_struct_variant(info.type_name, index, v.name, v.arity);
                write_fields(alt);
                end_struct_variant();
                return;
        }
        static_assert(detail::secret_rules_name_fields<A>(), "a secret rule names a field the record does not have");
        boost::mp11::mp_for_each<Members<A>>([&](auto d) {
            using D = decltype(d);
            if (v.kind == VariantKind::tuple) tuple_element();
            if constexpr (detail::is_secret_field<A>(D::name))
                write_secret();
            else
                write_value(alt.*d.pointer);
        });
        if (v.kind == VariantKind::newtype)
            end_newtype_variant();
        else
            end_tuple_variant();
    }
}

template <class T>
void DebugWriter::write_value(const T& value) {
    if constexpr (requires { Codec<T>::write(*this, value); }) {
        Codec<T>::write(*this, value);
    } else if constexpr (VariantEnum<T>) {
        const variant_base_t<T>& base = value;
        if (base.valueless_by_exception()) return fail(EncodeError{"valueless"});
        std::visit([&](const auto& alt) { write_alternative(enum_info<T>(), base.index(), alt); }, base);
    } else if constexpr (DescribedRecord<T>) {
        begin_record(type_name<T>(), detail::RecordMeta<T>::size);
        write_fields(value);
        end_record();
    } else if constexpr (detail::is_std_array<T>::value) {
        begin_seq(value.size());
        for (const auto& e : value) {
            seq_element();
            write_value(e);
        }
        end_seq();
    } else if constexpr (!DescribedEnum<T> && requires {
                             { value.debug_string() } -> std::convertible_to<std::string>;
                         }) {
        write_verbatim(value.debug_string());
    } else {
        generic_write(*this, value);
    }
}

// The Debug text of `value`.
template <class T>
[[nodiscard]] std::string debug_text(const T& value, DebugStyle style = DebugStyle::compact) {
    DebugWriter w(style);
    w.write_value(value);
    return std::move(w).take();
}

// A text as Debug prints it: in double quotes, with quote, backslash and
// control characters escaped.
void append_debug_string(std::string& out, std::string_view s);

}  // namespace quelt_core::codec
