// src/core/util/fields.h
#pragma once

// Walks over a record's Boost.Describe description, for code that must
// visit every field of a record: fingerprints, copies between records that
// share field names, tables keyed by a field's path. A field added to a
// record is then either taken by the walk or named in a list beside it, and
// every list is checked against the description when the code compiles, so
// nothing is left out without a word.
//
//   fully_described<T>      the description names every data member of the
//                           aggregate T
//   for_each_field(r, f)    f(name, field) for every field, in order
//   copy_same_named<Plan>   every field of the target from the source field
//                           of the same name; Plan::skip names the fields of
//                           either record the copy leaves alone, and a field
//                           neither copied nor skipped fails the build
//   name_of_member<T>(&T::m)  "m", for tables of member pointers
//   names_every_field<T>    a list names every field of T exactly once
//   at<"a.b.c">(r)          a field inside nested records, by its path
//   leaves_covered<T>(...)  the paths cover every innermost field of T once

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <boost/describe/members.hpp>
#include <boost/describe/modifiers.hpp>
#include <boost/mp11/algorithm.hpp>

namespace quelt_core::util::fields {

template <class T>
using members = boost::describe::describe_members<std::remove_cv_t<T>, boost::describe::mod_public>;

template <class T>
inline constexpr std::size_t count = boost::mp11::mp_size<members<T>>::value;

// A field's name as a Boost.Describe descriptor carries it.
template <class Descriptor>
inline constexpr std::string_view name_of = Descriptor::name;

template <class T>
inline constexpr bool is_described = boost::describe::has_describe_members<std::remove_cv_t<T>>::value;

namespace detail {

// Stands for any field in an aggregate initialiser; never evaluated.
struct AnyField {
    template <class U>
    operator U&() const noexcept;
};

template <class T, std::size_t... I>
constexpr bool initialisable_with(std::index_sequence<I...>) {
    return requires { T{(void(I), AnyField{})...}; };
}

}  // namespace detail

// The description lists as many fields as the aggregate has: a member added
// to the struct but not to its description fails every walk below. An
// aggregate takes as many initialisers as it has members, and no more.
template <class T>
inline constexpr bool fully_described = [] {
    using R = std::remove_cv_t<T>;
    static_assert(std::is_aggregate_v<R>, "only an aggregate's members can be counted");
    return detail::initialisable_with<R>(std::make_index_sequence<count<R>>{}) &&
           !detail::initialisable_with<R>(std::make_index_sequence<count<R> + 1>{});
}();

template <class T>
constexpr std::array<std::string_view, count<T>> names() {
    std::array<std::string_view, count<T>> out{};
    std::size_t i = 0;
    boost::mp11::mp_for_each<members<T>>([&](auto m) { out[i++] = name_of<decltype(m)>; });
    return out;
}

// The position of the field `name` in the description; count<T> when T has
// no such field.
template <class T>
constexpr std::size_t index_of(std::string_view name) {
    const auto all = names<T>();
    return static_cast<std::size_t>(std::find(all.begin(), all.end(), name) - all.begin());
}

template <class T>
constexpr bool has_field(std::string_view name) {
    return index_of<T>(name) < count<T>;
}

constexpr bool listed(std::span<const std::string_view> list, std::string_view name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

constexpr bool listed_once_each(std::span<const std::string_view> list) {
    for (std::size_t i = 0; i < list.size(); ++i)
        for (std::size_t j = i + 1; j < list.size(); ++j)
            if (list[i] == list[j]) return false;
    return true;
}

// `list` names every field of T exactly once, in any order.
template <class T>
constexpr bool names_every_field(std::span<const std::string_view> list) {
    if (list.size() != count<T> || !listed_once_each(list)) return false;
    return std::all_of(list.begin(), list.end(), [](std::string_view n) { return has_field<T>(n); });
}

// The name of the field `pointer` points to; empty when the description
// does not list it.
template <class T, class Pointer>
constexpr std::string_view name_of_member(Pointer pointer) {
    std::string_view out;
    boost::mp11::mp_for_each<members<T>>([&](auto m) {
        if constexpr (std::is_same_v<std::remove_cv_t<decltype(m.pointer)>, Pointer>)
            if (m.pointer == pointer) out = name_of<decltype(m)>;
    });
    return out;
}

template <class T, class F>
constexpr void for_each_field(T& record, F&& f) {
    static_assert(fully_described<T>, "a data member is missing from the record's description");
    boost::mp11::mp_for_each<members<T>>([&](auto m) { f(name_of<decltype(m)>, record.*m.pointer); });
}

// A copy plan: `skip` (std::array of std::string_view) names the fields of
// the target or the source that the copy leaves alone; everything else is
// copied by name. With `partial_source = true` the source is a larger state
// of which the target takes a part, and only the target's fields must be
// accounted for.
template <class Plan>
constexpr bool partial_source() {
    if constexpr (requires { Plan::partial_source; })
        return Plan::partial_source;
    else
        return false;
}

// Every skipped name is a field of one of the records and listed once; every
// other field of the target has a field of the same name in the source, and
// (unless the source is partial) every other field of the source one in the
// target.
template <class To, class From, class Plan>
constexpr bool copy_plan_complete() {
    const std::span<const std::string_view> skip = Plan::skip;
    if (!listed_once_each(skip)) return false;
    for (const auto name : skip)
        if (!has_field<To>(name) && !has_field<From>(name)) return false;
    for (const auto name : names<To>())
        if (!listed(skip, name) && !has_field<From>(name)) return false;
    if (!partial_source<Plan>())
        for (const auto name : names<From>())
            if (!listed(skip, name) && !has_field<To>(name)) return false;
    return true;
}

// Copies (or, from an rvalue, moves) every field of `to` not in Plan::skip
// from the field of the same name in `from`. The plan is checked when this
// compiles; see copy_plan_complete.
template <class Plan, class To, class From>
constexpr void copy_same_named(To& to, From&& from) {
    using Source = std::remove_cvref_t<From>;
    static_assert(fully_described<To>, "a data member is missing from the target's description");
    static_assert(fully_described<Source>, "a data member is missing from the source's description");
    static_assert(copy_plan_complete<To, Source, Plan>(),
                  "a field of the target or the source is neither copied nor skipped: add it to the plan's skip "
                  "list or give both records the field");
    boost::mp11::mp_for_each<members<To>>([&](auto t) {
        constexpr std::string_view name = name_of<decltype(t)>;
        if constexpr (!listed(Plan::skip, name)) {
            using S = boost::mp11::mp_at_c<members<Source>, index_of<Source>(name)>;
            if constexpr (std::is_rvalue_reference_v<From&&>)
                to.*t.pointer = std::move(from.*S::pointer);
            else
                to.*t.pointer = from.*S::pointer;
        }
    });
}

// A dotted path of field names ("display.number_format.compact_small_prices")
// usable as a template argument.
template <std::size_t N>
struct Path {
    char text[N]{};

    consteval Path(const char (&s)[N]) { std::copy_n(s, N, text); }
    [[nodiscard]] constexpr std::string_view view() const { return {text, N - 1}; }
};

// Where the first '.' stands in `p` after `from`, counted from `from`. A
// plain loop: the library's find is no constant expression in a build with
// the sanitizers.
template <std::size_t N>
constexpr std::size_t dot_after(const Path<N>& p, std::size_t from) {
    for (std::size_t i = from; i + 1 < N; ++i) {
        if (p.text[i] == '.') return i - from;
    }
    return std::string_view::npos;
}

// The field at `P` inside `record`, resolved by name when this compiles.
template <Path P, std::size_t Begin = 0, class T>
constexpr auto& at(T& record) {
    constexpr std::string_view rest = P.view().substr(Begin);
    constexpr std::size_t dot = dot_after(P, Begin);
    constexpr std::string_view head = rest.substr(0, dot);
    using R = std::remove_cv_t<T>;
    constexpr std::size_t index = index_of<R>(head);
    static_assert(index < count<R>, "a path names a field the record does not have");
    using D = boost::mp11::mp_at_c<members<R>, index>;
    if constexpr (dot == std::string_view::npos)
        return record.*D::pointer;
    else
        return at<P, Begin + dot + 1>(record.*D::pointer);
}

namespace detail {

template <class T>
constexpr void collect_leaves(std::vector<std::string>& out, const std::string& prefix) {
    boost::mp11::mp_for_each<members<T>>([&](auto m) {
        using Field = std::remove_cvref_t<decltype(std::declval<T&>().*m.pointer)>;
        std::string path = prefix + std::string(name_of<decltype(m)>);
        if constexpr (is_described<Field> && std::is_class_v<Field>)
            collect_leaves<Field>(out, path + ".");
        else
            out.push_back(std::move(path));
    });
}

constexpr bool covers(std::string_view path, std::string_view leaf) {
    return leaf == path || (leaf.size() > path.size() && leaf.starts_with(path) && leaf[path.size()] == '.');
}

}  // namespace detail

// Every innermost field of T (descending into described records) lies under
// exactly one of `paths`, and every path covers at least one field. A path
// may name a whole nested record, which then counts as one value.
template <class T>
constexpr bool leaves_covered(std::span<const std::string_view> paths) {
    std::vector<std::string> leaves;
    detail::collect_leaves<T>(leaves, "");
    for (const auto& leaf : leaves)
        if (std::count_if(paths.begin(), paths.end(), [&](std::string_view p) { return detail::covers(p, leaf); }) !=
            1)
            return false;
    for (const auto path : paths)
        if (std::none_of(leaves.begin(), leaves.end(), [&](const std::string& l) { return detail::covers(path, l); }))
            return false;
    return true;
}

}  // namespace quelt_core::util::fields
