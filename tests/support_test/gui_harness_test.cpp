#include <gtest/gtest.h>
#include <imgui.h>
#include <stb/stb_image.h>

#include <filesystem>
#include <memory>
#include <string>

#include "support/gui/harness.h"

namespace {

namespace fs = std::filesystem;

fs::path output_dir() { return fs::path(::testing::TempDir()) / "quelt_gui_harness"; }

std::function<void()> text_view(std::string text) {
    return [text = std::move(text)] { ImGui::TextUnformatted(text.c_str()); };
}

quelt_test::Image render_or_fail(const std::function<void()>& view, quelt_test::RenderRequest request = {}) {
    auto image = quelt_test::render_view(view, request);
    EXPECT_TRUE(image.has_value()) << image.error();
    return image ? std::move(*image) : quelt_test::Image{};
}

TEST(GuiHarness, CyrillicAndLatinTextIsDrawnAndWrittenAsPng) {
    const fs::path png = output_dir() / "order_book_text.png";
    fs::remove(png);
    const auto image = render_or_fail(
        [] {
            ImGui::TextUnformatted("Стакан заявок");
            ImGui::TextUnformatted("Order book");
        },
        {.width = 320, .height = 120, .png = png});
    ASSERT_EQ(image.width, 320);
    ASSERT_EQ(image.height, 120);
    EXPECT_GT(quelt_test::count_non_background(image), 200u);

    // The file holds the same pixels, top row first.
    int w = 0, h = 0, channels = 0;
    std::unique_ptr<stbi_uc, void (*)(void*)> decoded(stbi_load(png.c_str(), &w, &h, &channels, 4), stbi_image_free);
    ASSERT_NE(decoded, nullptr) << png;
    ASSERT_EQ(w, image.width);
    ASSERT_EQ(h, image.height);
    const quelt_test::Image from_file{w, h, {decoded.get(), decoded.get() + image.rgba.size()}};
    const auto differing = quelt_test::count_differing_pixels(image, from_file);
    ASSERT_TRUE(differing.has_value()) << differing.error();
    EXPECT_EQ(*differing, 0u);
}

// Each pair must render differently: text against nothing, and a Cyrillic
// letter against the '?' that ImGui draws for a glyph the atlas lacks.
struct DiffersCase {
    std::string_view name, left, right;
};

constexpr DiffersCase differs_cases[] = {
    {"text_against_empty", "Стакан заявок Order book", ""},
    {"cyrillic_against_fallback", "Ж", "?"},
    {"cyrillic_lowercase_against_fallback", "я", "?"},
};

class GuiHarnessDiffers : public ::testing::TestWithParam<DiffersCase> {};

TEST_P(GuiHarnessDiffers, FramesDiffer) {
    const auto& c = GetParam();
    const auto left = render_or_fail(text_view(std::string(c.left)), {.width = 200, .height = 60});
    const auto right = render_or_fail(text_view(std::string(c.right)), {.width = 200, .height = 60});
    const auto differing = quelt_test::count_differing_pixels(left, right);
    ASSERT_TRUE(differing.has_value()) << differing.error();
    EXPECT_GT(*differing, 10u);
}

INSTANTIATE_TEST_SUITE_P(Text, GuiHarnessDiffers, ::testing::ValuesIn(differs_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GuiHarness, EmptyViewLeavesOnlyBackground) {
    const auto image = render_or_fail([] {}, {.width = 160, .height = 90});
    EXPECT_EQ(quelt_test::count_non_background(image), 0u);
}

TEST(GuiHarness, FontAtlasHoldsCyrillicGlyphs) {
    auto window = quelt_terminal::gui::WindowShell::open({.width = 200, .height = 100});
    ASSERT_TRUE(window.has_value()) << window.error();
    ImFont* font = window->font();
    ASSERT_NE(font, nullptr);
    EXPECT_NE(font->FindGlyphNoFallback(0x0416), nullptr);  // Ж
    EXPECT_NE(font->FindGlyphNoFallback(0x044F), nullptr);  // я
    EXPECT_NE(font->FindGlyphNoFallback(U'A'), nullptr);
}

// A white square drawn at the top-left corner must come back there: a read
// back that forgets GL's bottom-up rows puts it at the bottom.
struct PixelCase {
    std::string_view name;
    int x, y;
    quelt_test::Pixel expected;
};

constexpr quelt_test::Pixel kWhite{255, 255, 255, 255};

constexpr PixelCase pixel_cases[] = {
    {"inside_square_top_left", 2, 2, kWhite},
    {"inside_square_edge", 19, 9, kWhite},
    {"right_of_square", 25, 5, quelt_test::kBackground},
    {"below_square", 5, 15, quelt_test::kBackground},
    {"mirrored_bottom_left", 5, 95, quelt_test::kBackground},
};

class GuiHarnessPixel : public ::testing::TestWithParam<PixelCase> {
protected:
    static void SetUpTestSuite() {
        auto image = quelt_test::render_view(
            [] { ImGui::GetForegroundDrawList()->AddRectFilled({0, 0}, {20, 10}, IM_COL32_WHITE); },
            {.width = 120, .height = 100, .frames = 1});
        ASSERT_TRUE(image.has_value()) << image.error();
        image_ = std::make_unique<quelt_test::Image>(std::move(*image));
    }
    static void TearDownTestSuite() { image_.reset(); }
    static inline std::unique_ptr<quelt_test::Image> image_;
};

TEST_P(GuiHarnessPixel, MatchesDrawnSquare) {
    ASSERT_NE(image_, nullptr);
    const auto& c = GetParam();
    const auto got = image_->at(c.x, c.y);
    EXPECT_EQ(got, c.expected) << int(got.r) << "," << int(got.g) << "," << int(got.b) << "," << int(got.a);
}

INSTANTIATE_TEST_SUITE_P(Square, GuiHarnessPixel, ::testing::ValuesIn(pixel_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GuiHarness, ComparingImagesOfDifferentSizesIsAnError) {
    const quelt_test::Image a{2, 1, std::vector<std::uint8_t>(8, 0)};
    const quelt_test::Image b{1, 2, std::vector<std::uint8_t>(8, 0)};
    const auto differing = quelt_test::count_differing_pixels(a, b);
    ASSERT_FALSE(differing.has_value());
    EXPECT_EQ(differing.error(), "images differ in size: 2x1 and 1x2");
}

}  // namespace
