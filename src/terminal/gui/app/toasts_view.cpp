#include "terminal/gui/app/toasts_view.h"

#include <imgui.h>

#include <string>

namespace quelt_terminal::gui::app {
namespace {

constexpr float toast_width = 320.0f;
constexpr float margin = 12.0f;
constexpr float icon_size = 18.0f;

ImU32 to_u32(const ToastColor& c) { return ImGui::ColorConvertFloat4ToU32({c[0], c[1], c[2], c[3]}); }

// Icons are drawn, not taken from a font, so they need no glyphs the
// interface font may lack.
void draw_icon(ImDrawList& draw, ImVec2 centre, ToastLevel level, ImU32 color, ImU32 background) {
    const float r = icon_size * 0.5f;
    const float t = 2.0f;
    switch (level) {
    case ToastLevel::Error: {
        draw.AddCircleFilled(centre, r, color, 24);
        const float d = r * 0.45f;
        draw.AddLine({centre.x - d, centre.y - d}, {centre.x + d, centre.y + d}, background, t);
        draw.AddLine({centre.x - d, centre.y + d}, {centre.x + d, centre.y - d}, background, t);
        break;
    }
    case ToastLevel::Warning:
        draw.AddCircle(centre, r - t * 0.5f, color, 24, t);
        draw.AddLine({centre.x - r * 0.5f, centre.y}, {centre.x + r * 0.5f, centre.y}, color, t);
        break;
    case ToastLevel::Info:
        draw.AddCircle(centre, r - t * 0.5f, color, 24, t);
        draw.AddCircleFilled({centre.x, centre.y - r * 0.45f}, t * 0.75f, color, 8);
        draw.AddLine({centre.x, centre.y - r * 0.1f}, {centre.x, centre.y + r * 0.55f}, color, t);
        break;
    case ToastLevel::Success: {
        const ImVec2 points[] = {{centre.x - r * 0.8f, centre.y},
                                 {centre.x - r * 0.2f, centre.y + r * 0.6f},
                                 {centre.x + r * 0.8f, centre.y - r * 0.6f}};
        draw.AddPolyline(points, 3, color, ImDrawFlags_None, t * 1.5f);
        break;
    }
    }
}

}  // namespace

const ToastColor& toast_level_color(const ToastPalette& palette, ToastLevel level) {
    switch (level) {
    case ToastLevel::Error: return palette.error;
    case ToastLevel::Success: return palette.success;
    case ToastLevel::Warning:
    case ToastLevel::Info: return palette.warning_info;
    }
    return palette.warning_info;
}

std::optional<CloseToast> view_toasts(const ToastStack& toasts, const ToastPalette& palette) {
    std::optional<CloseToast> request;
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    float bottom = viewport->WorkPos.y + viewport->WorkSize.y - margin;
    const float left = viewport->WorkPos.x + viewport->WorkSize.x - margin - toast_width;
    const ImU32 background = to_u32(palette.background);

    ImGui::PushStyleColor(ImGuiCol_WindowBg, background);
    ImGui::PushStyleColor(ImGuiCol_Text, to_u32(palette.text));
    const auto& shown = toasts.shown();
    // Newest at the bottom: lay out from the newest upwards.
    for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
        const std::string name = "##toast" + std::to_string(it->id);
        ImGui::SetNextWindowPos({left, bottom}, ImGuiCond_Always, {0.0f, 1.0f});
        // A height of 0 fits the window to its text every frame.
        ImGui::SetNextWindowSize({toast_width, 0.0f});
        constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                           ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                                           ImGuiWindowFlags_NoNav;
        ImGui::Begin(name.c_str(), nullptr, flags);
        const ImVec2 origin = ImGui::GetCursorScreenPos();
        const auto& color = toast_level_color(palette, it->toast.level);
        draw_icon(*ImGui::GetWindowDrawList(), {origin.x + icon_size * 0.5f, origin.y + icon_size * 0.5f},
                  it->toast.level, to_u32(color), background);
        ImGui::Indent(icon_size + 8.0f);
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextUnformatted(it->toast.title.c_str());
        if (!it->toast.body.empty()) ImGui::TextUnformatted(it->toast.body.c_str());
        ImGui::PopTextWrapPos();
        ImGui::Unindent(icon_size + 8.0f);
        if (ImGui::IsWindowHovered() && ImGui::IsMouseClicked(ImGuiMouseButton_Left))
            request = CloseToast{it->id};
        bottom -= ImGui::GetWindowHeight() + margin * 0.5f;
        ImGui::End();
    }
    ImGui::PopStyleColor(2);
    return request;
}

}  // namespace quelt_terminal::gui::app
