#include "core/util/fields.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include <boost/describe/class.hpp>
#include <gtest/gtest.h>

namespace {

namespace fields = quelt_core::util::fields;
using std::string_view;

struct Inner {
    int a = 0;
    int b = 0;
};
BOOST_DESCRIBE_STRUCT(Inner, (), (a, b))

struct Source {
    std::string name;
    int size = 0;
    Inner inner;
};
BOOST_DESCRIBE_STRUCT(Source, (), (name, size, inner))

// The same record after a field was added to the struct and its description.
struct Grown {
    std::string name;
    int size = 0;
    Inner inner;
    bool added = false;
};
BOOST_DESCRIBE_STRUCT(Grown, (), (name, size, inner, added))

// A field added to the struct but forgotten in the description.
struct Undescribed {
    std::string name;
    int size = 0;
    Inner inner;
    bool forgotten = false;
};
BOOST_DESCRIBE_STRUCT(Undescribed, (), (name, size, inner))

struct Target {
    std::string name;
    int size = 0;
    int extra = 0;
};
BOOST_DESCRIBE_STRUCT(Target, (), (name, size, extra))

struct SkipInnerAndExtra {
    static constexpr std::array skip{string_view{"inner"}, string_view{"extra"}};
};
struct SkipExtraOnly {
    static constexpr std::array skip{string_view{"extra"}};
};
struct SkipUnknownName {
    static constexpr std::array skip{string_view{"inner"}, string_view{"extra"}, string_view{"gone"}};
};
struct PartialSkipExtra {
    static constexpr std::array skip{string_view{"extra"}};
    static constexpr bool partial_source = true;
};

// What a grown record or a stale list does to each check, in one place: each
// line is a build that would fail if the check were used in code.
static_assert(fields::fully_described<Source>);
static_assert(!fields::fully_described<Undescribed>);
static_assert(fields::copy_plan_complete<Target, Source, SkipInnerAndExtra>());
static_assert(!fields::copy_plan_complete<Target, Grown, SkipInnerAndExtra>());  // `added` unplanned
static_assert(!fields::copy_plan_complete<Target, Source, SkipExtraOnly>());     // `inner` unplanned
static_assert(!fields::copy_plan_complete<Target, Source, SkipUnknownName>());   // stale name
static_assert(fields::copy_plan_complete<Target, Grown, PartialSkipExtra>());
static_assert(!fields::copy_plan_complete<Grown, Target, PartialSkipExtra>());  // target fields still count

constexpr std::array<string_view, 4> source_paths{"name", "size", "inner.a", "inner.b"};
static_assert(fields::leaves_covered<Source>(source_paths));
constexpr std::array<string_view, 3> whole_inner{"name", "size", "inner"};
static_assert(fields::leaves_covered<Source>(whole_inner));
static_assert(!fields::leaves_covered<Grown>(whole_inner));  // `added` uncovered
constexpr std::array<string_view, 4> twice{"name", "size", "inner", "inner.a"};
static_assert(!fields::leaves_covered<Source>(twice));
constexpr std::array<string_view, 4> stale{"name", "size", "inner", "inner.c"};
static_assert(!fields::leaves_covered<Source>(stale));

constexpr std::array<string_view, 3> target_names{"extra", "name", "size"};
static_assert(fields::names_every_field<Target>(target_names));
static_assert(!fields::names_every_field<Grown>(whole_inner));

TEST(Fields, CopySameNamedCopiesOrMovesTheSharedFieldsAndLeavesSkippedOnesAlone) {
    Source from{std::string(40, 'x'), 7, {1, 2}};
    Target to{"old", 0, 9};
    fields::copy_same_named<SkipInnerAndExtra>(to, from);
    EXPECT_EQ(to.name, from.name);
    EXPECT_EQ(to.size, 7);
    EXPECT_EQ(to.extra, 9);

    Target moved{};
    fields::copy_same_named<SkipInnerAndExtra>(moved, std::move(from));
    EXPECT_EQ(moved.name, std::string(40, 'x'));
    EXPECT_TRUE(from.name.empty());  // NOLINT(bugprone-use-after-move): the move is what is tested
}

TEST(Fields, WalksAndPathsReachTheFieldsByName) {
    Source s{"n", 3, {4, 5}};
    std::vector<std::string> seen;
    fields::for_each_field(s, [&](string_view name, const auto&) { seen.emplace_back(name); });
    EXPECT_EQ(seen, (std::vector<std::string>{"name", "size", "inner"}));

    fields::at<"inner.b">(s) = 8;
    EXPECT_EQ(s.inner.b, 8);
    EXPECT_EQ(fields::at<"size">(static_cast<const Source&>(s)), 3);
}

}  // namespace
