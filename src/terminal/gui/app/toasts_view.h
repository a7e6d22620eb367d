// src/terminal/gui/app/toasts_view.h
#pragma once

#include <array>
#include <optional>

#include "terminal/gui/app/toasts.h"

namespace quelt_terminal::gui::app {

using ToastColor = std::array<float, 4>;  // RGBA, 0 to 1

// The toast layer's colours, taken from the active theme. Warning and Info
// share one colour; Error and Success have their own.
struct ToastPalette {
    ToastColor error{0.90f, 0.30f, 0.30f, 1.0f};
    ToastColor warning_info{0.95f, 0.75f, 0.25f, 1.0f};
    ToastColor success{0.30f, 0.80f, 0.45f, 1.0f};
    ToastColor background{0.16f, 0.16f, 0.18f, 0.96f};
    ToastColor text{0.92f, 0.92f, 0.92f, 1.0f};
};

[[nodiscard]] const ToastColor& toast_level_color(const ToastPalette& palette, ToastLevel level);

// Draws the shown toasts in the main viewport's bottom-right corner, newest
// at the bottom, each with its level's icon, title and body. Never changes
// the stack: a click on a toast comes back as the request to close it.
// Call inside an ImGui frame.
[[nodiscard]] std::optional<CloseToast> view_toasts(const ToastStack& toasts, const ToastPalette& palette);

}  // namespace quelt_terminal::gui::app
