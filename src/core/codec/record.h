// src/core/codec/record.h
#pragma once

// The description side of the record framework: what a stored or wire type
// looks like to every codec. One Boost.Describe description per type drives
// the YAML, RON, MessagePack and JSON readers and writers; the generic
// algorithms live in reader.h and writer.h, the encodings supply only
// primitive events.
//
// What a type can be
// ------------------
// - A record: a struct described with BOOST_DESCRIBE_STRUCT. Its fields are
//   stored in declaration order under their C++ names.
//
//       struct SymbolPair { std::string base; std::string quote; };
//       BOOST_DESCRIBE_STRUCT(SymbolPair, (), (base, quote))
//
// - An enumeration of unit variants: an enum described with
//   BOOST_DESCRIBE_ENUM; stored by the enumerator's name.
//
//       enum class MarketType { Spot, Futures, Forex, Moex };
//       BOOST_DESCRIBE_ENUM(MarketType, Spot, Futures, Forex, Moex)
//
// - An enumeration with content: a type derived from std::variant whose
//   alternatives are described structs. The alternative's unqualified type
//   name is the variant's stored name; its kind is
//     unit     an empty struct,
//     struct   a struct with fields (named fields, like a record),
//     newtype  `variant_kind = VariantKind::newtype` and exactly one field,
//     tuple    `variant_kind = VariantKind::tuple`, the fields in order.
//
//       namespace value_or_range {
//       struct Single {
//           static constexpr auto variant_kind = quelt_core::codec::VariantKind::newtype;
//           std::string value;
//       };
//       BOOST_DESCRIBE_STRUCT(Single, (), (value))
//       struct Range {
//           static constexpr auto variant_kind = quelt_core::codec::VariantKind::tuple;
//           std::string lower;
//           std::string upper;
//       };
//       BOOST_DESCRIBE_STRUCT(Range, (), (lower, upper))
//       }  // namespace value_or_range
//       struct ValueOrRange : std::variant<value_or_range::Single, value_or_range::Range> {
//           using variant::variant;
//       };
//
//   `ValueOrRange v = value_or_range::Single{"10"};` and `std::visit` work as
//   on any variant; the variant's position is its stored index.
//
// - Values: bool, integers, float, double, std::string, util::Decimal
//   (stored as its text), Bytes, std::optional, sequences (vector, deque,
//   list, sets), maps (std::map, unordered_map, flat maps: anything with
//   key_type, mapped_type and insert_or_assign), std::array, std::pair and
//   std::tuple (fixed-length).
//
// Rules next to the description
// -----------------------------
// Declare, in the type's own namespace, a function `codec_rules` taking a
// pointer to the type; only its return type is used, so it needs no body.
// Every member of the rules struct is optional:
//
//       struct GeneralRules {
//           static constexpr bool all_defaults = true;  // every missing key takes its default
//       };
//       GeneralRules codec_rules(const General*);
//
//       struct ChartPaneRules {
//           static constexpr std::array defaulted{std::string_view{"volume"}};  // these fields only
//           static constexpr std::array aliases{quelt_core::codec::FieldAlias{"old_key", "new_key"}};
//       };
//       ChartPaneRules codec_rules(const ChartPane*);
//
//   Record rules:
//     name          the type name in error texts (default: the C++ name)
//     stored_name   the name the stored forms use where it differs from
//                   `name` (error texts, RON's type name); debug texts keep
//                   `name`
//     all_defaults  every field has a default
//     defaulted     the keys of the fields that have a default
//     aliases       extra keys accepted for a field (FieldAlias{alias, field})
//     omit_absent   absent optional fields are left out, key and all
//     keys          the stored keys of all fields in declaration order, for
//                   a record whose key cannot be a C++ name ("default")
//     rename        the stored keys of some fields (FieldRename{field, key}),
//                   the others keep their C++ names: a venue's one-letter
//                   keys beside descriptive member names
//     null_as_empty in YAML, a null (~, null) reads as an empty mapping, like
//                   a key with nothing after it: the defaults, or the
//                   missing-field error of the first required field. Without
//                   it a null is refused with the invalid-type error, so a
//                   record that must be written out is not taken as blank.
//   A default is the value the field has in a value-initialised record
//   (`T{}`), so member initialisers state the defaults. A missing key of a
//   std::optional field reads as absent even without a rule.
//   Enumeration rules (described enums and variant types):
//     name          the type name in error texts
//     names         stored names in declaration order (described enums)
//     aliases       extra names accepted for a variant (VariantAlias{alias, variant});
//                   they are listed after their variant in the error's alternatives
//   Wire forms of a variant type (by default externally tagged, {"Name": content}):
//     tag           internally tagged: the content is an object (a struct or
//                   unit alternative) that names its variant in the member
//                   `tag`, {"e": "Name", ...}; the alternative's own fields
//                   may include the tag's key. Needs a reader that can look
//                   ahead (JSON).
//     other         with `tag`: the variant read for a name no variant has
//                   (without it an unknown name is the unknown-variant error)
//     untagged      the content alone, no name: a reader tries the
//                   alternatives in declaration order and takes the first
//                   that reads; none reads gives "data did not match any
//                   variant of untagged enum <name>". A newtype alternative
//                   is its one field, any other alternative a record. Needs
//                   a reader that can go back (JSON).
//   Alternative rules (structs inside a variant type):
//     name          the variant's stored name (default: the C++ name)
//     kind          the variant's kind, as `variant_kind` above
//
// Replacing the codec of a type
// -----------------------------
// Specialise Codec<T> with a static `write` and/or `read`; either one
// replaces the generic algorithm for that direction, and may call
// `generic_write` / `generic_read` for the ordinary path. Readers and
// writers expose `encoding`, so a rule can hold for one encoding only:
//
//       template <>
//       struct quelt_core::codec::Codec<Price> {
//           template <Reader R>
//           static DecodeResult<void> read(R& r, Price& out) {
//               if constexpr (R::encoding == Encoding::msgpack) { ... lenient path ... }
//               return generic_read(r, out);
//           }
//       };

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include <boost/describe/class.hpp>
#include <boost/describe/enum.hpp>
#include <boost/describe/enumerators.hpp>
#include <boost/describe/members.hpp>
#include <boost/describe/modifiers.hpp>
#include <boost/mp11/algorithm.hpp>

namespace quelt_core::codec {

enum class VariantKind { unit, newtype, tuple, structure };

struct FieldAlias {
    std::string_view alias;
    std::string_view field;
};

struct VariantAlias {
    std::string_view alias;
    std::string_view variant;
};

struct FieldRename {
    std::string_view field;  // the C++ member
    std::string_view key;    // its stored key
};

// Raw bytes: a MessagePack bin, RON's bytes. No record of the program
// stores them today; the writer and reader primitives exist for the formats.
struct Bytes {
    std::vector<std::uint8_t> data;
    bool operator==(const Bytes&) const = default;
};

// The codec override point; see the comment at the top.
template <class T>
struct Codec {};

// The keys of a record, as a reader needs them to turn a key into a field
// index.
struct RecordInfo {
    std::string_view type_name;
    std::span<const std::string_view> keys;
    std::span<const FieldAlias> aliases;
    bool null_as_empty = false;  // see the record rule of that name

    constexpr std::size_t size() const { return keys.size(); }
    // The index of a key the record does not declare.
    constexpr std::size_t unknown() const { return keys.size(); }

    // Exact, byte for byte: a field index, or unknown().
    constexpr std::size_t match(std::string_view key) const {
        for (std::size_t i = 0; i < keys.size(); ++i)
            if (keys[i] == key) return i;
        for (const auto& a : aliases)
            if (a.alias == key)
                for (std::size_t i = 0; i < keys.size(); ++i)
                    if (keys[i] == a.field) return i;
        return unknown();
    }
};

struct VariantInfo {
    std::string_view name;
    VariantKind kind = VariantKind::unit;
    std::size_t arity = 0;               // values of a tuple variant, fields of a struct variant
    const RecordInfo* fields = nullptr;  // the content's fields (struct and tuple variants)
};

struct EnumInfo {
    std::string_view type_name;
    std::span<const VariantInfo> variants;
    std::span<const VariantAlias> aliases;
    // Every accepted name in index order, each alias after its variant: the
    // alternatives an unknown-variant error lists.
    std::span<const std::string_view> accepted;

    constexpr std::size_t size() const { return variants.size(); }

    // Exact, byte for byte: a variant index, or nullopt.
    constexpr std::optional<std::size_t> match(std::string_view name) const {
        for (std::size_t i = 0; i < variants.size(); ++i)
            if (variants[i].name == name) return i;
        for (const auto& a : aliases)
            if (a.alias == name)
                for (std::size_t i = 0; i < variants.size(); ++i)
                    if (variants[i].name == a.variant) return i;
        return std::nullopt;
    }

    std::vector<std::string> alternatives() const {
        return {accepted.begin(), accepted.end()};
    }
};

namespace detail {

template <class>
inline constexpr bool always_false = false;

template <class T>
constexpr std::string_view pretty_function() {
    return __PRETTY_FUNCTION__;
}

// The type's name without namespaces, enclosing classes or template
// arguments: what error texts call a record ("struct SymbolPair").
template <class T>
constexpr std::string_view unqualified_name() {
    const std::string_view p = pretty_function<T>();
    const auto start = p.find("T = ") + 4;
    const auto end = p.find_first_of(";]", start);
    std::string_view full = p.substr(start, end - start);
    std::size_t last = 0;
    int depth = 0;
    for (std::size_t i = 0; i + 1 < full.size(); ++i) {
        if (full[i] == '<') ++depth;
        else if (full[i] == '>') --depth;
        else if (depth == 0 && full[i] == ':' && full[i + 1] == ':') last = i + 2;
    }
    full = full.substr(last);
    return full.substr(0, full.find('<'));
}

struct NoRules {};

template <class T>
auto rules_of() {
    if constexpr (requires { codec_rules(static_cast<const T*>(nullptr)); })
        return decltype(codec_rules(static_cast<const T*>(nullptr))){};
    else
        return NoRules{};
}

template <class T>
using Rules = decltype(rules_of<T>());

template <class... Ts>
std::true_type variant_base_test(const std::variant<Ts...>*);
std::false_type variant_base_test(...);
template <class... Ts>
std::variant<Ts...> variant_base_of(const std::variant<Ts...>*);

}  // namespace detail

template <class T>
using Members = boost::describe::describe_members<
    T, boost::describe::mod_public | boost::describe::mod_inherited>;

template <class T>
concept DescribedRecord =
    std::is_class_v<T> && boost::describe::has_describe_members<T>::value;

template <class T>
concept DescribedEnum =
    std::is_enum_v<T> && boost::describe::has_describe_enumerators<T>::value;

// A type derived from (or being) a std::variant: an enumeration with content.
template <class T>
concept VariantEnum =
    decltype(detail::variant_base_test(static_cast<const T*>(nullptr)))::value;

template <VariantEnum T>
using variant_base_t = decltype(detail::variant_base_of(static_cast<const T*>(nullptr)));

// The name that error texts give the type.
template <class T>
constexpr std::string_view type_name() {
    using R = detail::Rules<T>;
    if constexpr (requires { R::name; })
        return R::name;
    else
        return detail::unqualified_name<T>();
}

// The name the stored forms give a record: its error texts and the type
// name RON may write before its parenthesis.
template <class T>
constexpr std::string_view stored_type_name() {
    using R = detail::Rules<T>;
    if constexpr (requires { R::stored_name; })
        return R::stored_name;
    else
        return type_name<T>();
}

namespace detail {

template <class T, class R = Rules<T>>
constexpr bool field_has_default(std::string_view key) {
    if constexpr (requires { R::all_defaults; })
        if (R::all_defaults) return true;
    if constexpr (requires { R::defaulted; })
        for (auto d : R::defaulted)
            if (d == key) return true;
    return false;
}

template <class T>
struct RecordMeta {
    using members = Members<T>;
    using rules = Rules<T>;
    static constexpr std::size_t size = boost::mp11::mp_size<members>::value;

    static constexpr std::array<std::string_view, size> member_names = [] {
        std::array<std::string_view, size> a{};
        std::size_t i = 0;
        boost::mp11::mp_for_each<members>([&](auto d) { a[i++] = d.name; });
        return a;
    }();

    static constexpr std::array<std::string_view, size> keys = [] {
        std::array<std::string_view, size> a{};
        if constexpr (requires { rules::keys; }) {
            static_assert(rules::keys.size() == size, "one stored key per field");
            static_assert(!requires { rules::rename; }, "a record states either all its keys or some renames");
            for (std::size_t i = 0; i < size; ++i) a[i] = rules::keys[i];
        } else {
            a = member_names;
            if constexpr (requires { rules::rename; })
                for (const auto& r : rules::rename)
                    for (std::size_t i = 0; i < size; ++i)
                        if (member_names[i] == r.field) a[i] = r.key;
        }
        return a;
    }();

    static constexpr bool renames_name_members() {
        if constexpr (requires { rules::rename; })
            for (const auto& r : rules::rename) {
                bool found = false;
                for (auto m : member_names) found = found || m == r.field;
                if (!found) return false;
            }
        return true;
    }
    static_assert(renames_name_members(), "a rename names a member the record does not have");

    static constexpr std::array<bool, size> defaulted = [] {
        std::array<bool, size> a{};
        for (std::size_t i = 0; i < size; ++i) a[i] = field_has_default<T>(keys[i]);
        return a;
    }();

    static constexpr auto aliases = [] {
        if constexpr (requires { rules::aliases; })
            return rules::aliases;
        else
            return std::array<FieldAlias, 0>{};
    }();

    static constexpr bool omit_absent = [] {
        if constexpr (requires { rules::omit_absent; })
            return rules::omit_absent;
        else
            return false;
    }();

    static constexpr bool null_as_empty = [] {
        if constexpr (requires { rules::null_as_empty; })
            return rules::null_as_empty;
        else
            return false;
    }();

    static constexpr bool names_field(std::string_view key) {
        for (auto k : keys)
            if (k == key) return true;
        return false;
    }
    static constexpr bool rules_name_fields() {
        if constexpr (requires { rules::defaulted; })
            for (auto d : rules::defaulted)
                if (!names_field(d)) return false;
        for (const auto& a : aliases)
            if (!names_field(a.field)) return false;
        return true;
    }
    static_assert(rules_name_fields(), "a record rule names a field the record does not have");
};

template <class A>
constexpr VariantKind alternative_kind() {
    using R = Rules<A>;
    if constexpr (requires { R::kind; })
        return R::kind;
    else if constexpr (requires { A::variant_kind; })
        return A::variant_kind;
    else if constexpr (DescribedRecord<A>)
        return RecordMeta<A>::size == 0 ? VariantKind::unit : VariantKind::structure;
    else
        static_assert(always_false<A>, "an alternative of a variant type must be a described struct");
}

template <class A>
constexpr std::size_t alternative_arity() {
    if constexpr (DescribedRecord<A>)
        return RecordMeta<A>::size;
    else
        return 0;
}

template <class T>
constexpr auto enum_aliases() {
    if constexpr (requires { Rules<T>::aliases; })
        return Rules<T>::aliases;
    else
        return std::array<VariantAlias, 0>{};
}

template <std::size_t N, std::size_t A>
constexpr std::array<std::string_view, N + A> accepted_names(
    const std::array<VariantInfo, N>& variants, const std::array<VariantAlias, A>& aliases) {
    std::array<std::string_view, N + A> out{};
    std::size_t k = 0;
    for (const auto& v : variants) {
        out[k++] = v.name;
        for (const auto& a : aliases)
            if (a.variant == v.name) out[k++] = a.alias;
    }
    return out;
}

// The wire form rules of a variant type; see "Wire forms" above.
template <class T>
constexpr bool untagged_enum() {
    if constexpr (requires { Rules<T>::untagged; })
        return Rules<T>::untagged;
    else
        return false;
}

// The member naming the variant of an internally tagged type; empty when
// the type is not one.
template <class T>
constexpr std::string_view enum_tag() {
    if constexpr (requires { Rules<T>::tag; })
        return Rules<T>::tag;
    else
        return {};
}

}  // namespace detail

template <DescribedRecord T>
inline constexpr RecordInfo record_info_v{stored_type_name<T>(), detail::RecordMeta<T>::keys,
                                          detail::RecordMeta<T>::aliases, detail::RecordMeta<T>::null_as_empty};

template <DescribedRecord T>
constexpr const RecordInfo& record_info() {
    return record_info_v<T>;
}

namespace detail {

template <DescribedEnum E>
struct DescribedEnumMeta {
    using enumerators = boost::describe::describe_enumerators<E>;
    using rules = Rules<E>;
    static constexpr std::size_t size = boost::mp11::mp_size<enumerators>::value;

    static constexpr std::array<E, size> values = [] {
        std::array<E, size> a{};
        std::size_t i = 0;
        boost::mp11::mp_for_each<enumerators>([&](auto d) { a[i++] = d.value; });
        return a;
    }();

    static constexpr std::array<VariantInfo, size> variants = [] {
        std::array<VariantInfo, size> a{};
        std::size_t i = 0;
        boost::mp11::mp_for_each<enumerators>([&](auto d) {
            a[i].name = d.name;
            if constexpr (requires { rules::names; }) a[i].name = rules::names[i];
            ++i;
        });
        return a;
    }();
    static_assert(!requires { rules::names; } || [] {
        if constexpr (requires { rules::names; })
            return std::size(rules::names) == size;
        else
            return true;
    }(), "an enum's stored names must match its enumerators one to one");

    static constexpr auto aliases = enum_aliases<E>();
    static constexpr auto accepted = accepted_names(variants, aliases);
};

template <VariantEnum T>
struct VariantEnumMeta {
    using base = variant_base_t<T>;
    static constexpr std::size_t size = std::variant_size_v<base>;

    static constexpr std::array<VariantInfo, size> variants = [] {
        std::array<VariantInfo, size> a{};
        boost::mp11::mp_for_each<boost::mp11::mp_iota_c<size>>([&](auto I) {
            using A = std::variant_alternative_t<I, base>;
            constexpr auto kind = alternative_kind<A>();
            static_assert(kind != VariantKind::newtype || alternative_arity<A>() == 1,
                          "a newtype variant holds exactly one field");
            static_assert(kind != VariantKind::tuple || alternative_arity<A>() >= 1,
                          "a tuple variant holds at least one field");
            a[I].name = type_name<A>();
            a[I].kind = kind;
            a[I].arity = alternative_arity<A>();
            if constexpr (DescribedRecord<A>) a[I].fields = &record_info_v<A>;
        });
        return a;
    }();

    static constexpr auto aliases = enum_aliases<T>();
    static constexpr auto accepted = accepted_names(variants, aliases);

    // The variant an internally tagged type reads for a name it lacks.
    static constexpr std::optional<std::size_t> other = []() -> std::optional<std::size_t> {
        if constexpr (requires { Rules<T>::other; }) {
            for (std::size_t i = 0; i < size; ++i)
                if (variants[i].name == Rules<T>::other) return i;
        }
        return std::nullopt;
    }();
    static_assert(!requires { Rules<T>::other; } || other.has_value(), "`other` names no variant of the type");
    static_assert(!(untagged_enum<T>() && !enum_tag<T>().empty()), "a variant type is tagged or untagged, not both");
};

template <class T>
struct EnumMetaOf;
template <DescribedEnum T>
struct EnumMetaOf<T> {
    using type = DescribedEnumMeta<T>;
};
template <VariantEnum T>
struct EnumMetaOf<T> {
    using type = VariantEnumMeta<T>;
};

}  // namespace detail

template <class T>
    requires DescribedEnum<T> || VariantEnum<T>
inline constexpr EnumInfo enum_info_v{type_name<T>(),
                                      detail::EnumMetaOf<T>::type::variants,
                                      detail::EnumMetaOf<T>::type::aliases,
                                      detail::EnumMetaOf<T>::type::accepted};

template <class T>
    requires DescribedEnum<T> || VariantEnum<T>
constexpr const EnumInfo& enum_info() {
    return enum_info_v<T>;
}

}  // namespace quelt_core::codec
