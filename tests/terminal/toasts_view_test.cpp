#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "support/gui/harness.h"
#include "terminal/gui/app/app.h"
#include "terminal/gui/app/outbox.h"
#include "terminal/gui/app/toasts_view.h"

namespace {

using quelt_terminal::gui::app::ToastLevel;
using quelt_terminal::gui::app::ToastPalette;
using quelt_terminal::gui::app::ToastStack;

// Pure colours so that each level's icon is told apart in the frame.
constexpr ToastPalette palette{.error = {1, 0, 0, 1},
                               .warning_info = {0, 0, 1, 1},
                               .success = {0, 1, 0, 1},
                               .background = {0.2f, 0.2f, 0.2f, 1},
                               .text = {0.5f, 0.5f, 0.5f, 1}};

std::size_t count_near(const quelt_test::Image& image, quelt_test::Pixel want) {
    std::size_t n = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const auto p = image.at(x, y);
            if (std::abs(p.r - want.r) < 24 && std::abs(p.g - want.g) < 24 && std::abs(p.b - want.b) < 24) ++n;
        }
    return n;
}

struct ToastViewCase {
    std::string_view name;
    ToastLevel level;
    bool red, blue, green;
};

constexpr ToastViewCase toast_view_cases[] = {
    {"error", ToastLevel::Error, true, false, false},
    {"warning", ToastLevel::Warning, false, true, false},
    {"info", ToastLevel::Info, false, true, false},
    {"success", ToastLevel::Success, false, false, true},
};

class ToastView : public ::testing::TestWithParam<ToastViewCase> {};

// Each level draws its icon in its own colour, and in no other level's.
TEST_P(ToastView, DrawsIconInLevelColour) {
    const auto& c = GetParam();
    ToastStack toasts;
    toasts.show({"Save failed", "disk full", c.level}, {});
    const auto image = quelt_test::render_view([&] { (void)view_toasts(toasts, palette); }, {.width = 480, .height = 240});
    ASSERT_TRUE(image.has_value()) << image.error();

    // In the bottom-right corner, clear of the top-left.
    EXPECT_EQ(image->at(image->width - 20, image->height - 16), (quelt_test::Pixel{51, 51, 51, 255}));
    EXPECT_EQ(image->at(20, 20), quelt_test::kBackground);
    EXPECT_GT(count_near(*image, {51, 51, 51, 255}), 2000u) << "toast background";
    EXPECT_EQ(count_near(*image, {255, 0, 0, 255}) > 5, c.red);
    EXPECT_EQ(count_near(*image, {0, 0, 255, 255}) > 5, c.blue);
    EXPECT_EQ(count_near(*image, {0, 255, 0, 255}) > 5, c.green);
}

INSTANTIATE_TEST_SUITE_P(Toasts, ToastView, ::testing::ValuesIn(toast_view_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ToastView, EmptyStackDrawsNothingAndAsksNothing) {
    ToastStack toasts;
    bool asked = false;
    const auto image = quelt_test::render_view([&] { asked |= view_toasts(toasts, palette).has_value(); },
                                               {.width = 320, .height = 200});
    ASSERT_TRUE(image.has_value()) << image.error();
    EXPECT_EQ(quelt_test::count_non_background(*image), 0u);
    EXPECT_FALSE(asked);
}

// The root view draws the application's toasts over the window, in the
// theme's colours; untouched, it asks for nothing.
TEST(ToastView, RootViewDrawsApplicationToasts) {
    namespace app = quelt_terminal::gui::app;
    app::App state;
    state.theme.palette.danger = {1, 0, 0, 1};
    state.toasts.show({"Place Order Error", "rejected", ToastLevel::Error}, {});
    bool asked = false;
    const auto image = quelt_test::render_view(
        [&] {
            app::Outbox outbox;
            app::view_root(state, 1, outbox);
            asked |= !outbox.empty();
        },
        {.width = 480, .height = 240});
    ASSERT_TRUE(image.has_value()) << image.error();
    EXPECT_GT(count_near(*image, {255, 0, 0, 255}), 5u) << "error icon";
    EXPECT_FALSE(asked);
}

}  // namespace
