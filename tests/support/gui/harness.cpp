#include "harness.h"

#include <SDL_opengl.h>
#include <imgui.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cstring>
#include <system_error>

namespace quelt_test {
namespace {

constexpr std::size_t kChannels = 4;

quelt_terminal::gui::ClearColor to_clear_color(Pixel p) {
    return {p.r / 255.0f, p.g / 255.0f, p.b / 255.0f, p.a / 255.0f};
}

void draw_in_host_window(const std::function<void()>& view) {
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->Pos);
    ImGui::SetNextWindowSize(viewport->Size);
    ImGui::Begin("##harness", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBackground);
    view();
    ImGui::End();
}

}  // namespace

Pixel Image::at(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * kChannels;
    return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
}

Image read_back_buffer(const quelt_terminal::gui::WindowShell& window) {
    const auto size = window.drawable_size();
    Image image{size.width, size.height, {}};
    const std::size_t row = static_cast<std::size_t>(size.width) * kChannels;
    std::vector<std::uint8_t> bottom_up(row * size.height);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, size.width, size.height, GL_RGBA, GL_UNSIGNED_BYTE, bottom_up.data());
    // GL counts rows from the bottom; images and PNGs from the top.
    image.rgba.resize(bottom_up.size());
    for (int y = 0; y < size.height; ++y) {
        std::memcpy(image.rgba.data() + y * row, bottom_up.data() + (size.height - 1 - y) * row, row);
    }
    return image;
}

std::expected<Image, std::string> render_frames(quelt_terminal::gui::WindowShell& window,
                                                const std::function<void()>& view, int frames) {
    if (frames <= 0) return std::unexpected(std::string("render_frames: frames must be positive"));
    window.set_clear_color(to_clear_color(kBackground));
    Image image;
    for (int frame = 0; frame < frames; ++frame) {
        window.begin_frame();
        view();
        window.render();
        if (frame + 1 == frames) image = read_back_buffer(window);
        window.present();
    }
    if (glGetError() != GL_NO_ERROR) return std::unexpected(std::string("render_frames: GL error while drawing"));
    return image;
}

std::expected<Image, std::string> render_view(const std::function<void()>& view, const RenderRequest& request) {
    quelt_terminal::gui::WindowOptions options;
    options.title = "gui harness";
    options.width = request.width;
    options.height = request.height;
    options.scale = request.scale;
    options.vsync = false;
    auto window = quelt_terminal::gui::WindowShell::open(options);
    if (!window) return std::unexpected(std::move(window.error()));
    auto image = render_frames(*window, [&view] { draw_in_host_window(view); }, request.frames);
    if (!image) return image;
    if (!request.png.empty()) {
        if (auto written = write_png(*image, request.png); !written) return std::unexpected(std::move(written.error()));
    }
    return image;
}

std::expected<void, std::string> write_png(const Image& image, const std::filesystem::path& path) {
    std::error_code ec;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) return std::unexpected("png " + path.string() + ": " + ec.message());
    const int stride = image.width * static_cast<int>(kChannels);
    if (stbi_write_png(path.c_str(), image.width, image.height, kChannels, image.rgba.data(), stride) == 0) {
        return std::unexpected("png " + path.string() + ": cannot be written");
    }
    return {};
}

std::size_t count_non_background(const Image& image, Pixel background) {
    std::size_t count = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            if (image.at(x, y) != background) ++count;
        }
    }
    return count;
}

std::expected<std::size_t, std::string> count_differing_pixels(const Image& a, const Image& b) {
    if (a.width != b.width || a.height != b.height) {
        return std::unexpected("images differ in size: " + std::to_string(a.width) + "x" + std::to_string(a.height) +
                               " and " + std::to_string(b.width) + "x" + std::to_string(b.height));
    }
    std::size_t count = 0;
    for (std::size_t i = 0; i < a.rgba.size(); i += kChannels) {
        if (!std::equal(a.rgba.begin() + i, a.rgba.begin() + i + kChannels, b.rgba.begin() + i)) ++count;
    }
    return count;
}

}  // namespace quelt_test
