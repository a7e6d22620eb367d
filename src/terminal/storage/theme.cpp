// src/terminal/storage/theme.cpp
#include "terminal/storage/theme.h"

#include <cmath>

namespace quelt_terminal::storage {
namespace {

Theme dark_theme() {
    return {"Dark",
            {.background = {0.086F, 0.090F, 0.106F, 1.0F},
             .text = {0.878F, 0.886F, 0.902F, 1.0F},
             .primary = {0.290F, 0.565F, 0.851F, 1.0F},
             .success = {0.153F, 0.682F, 0.376F, 1.0F},
             .danger = {0.898F, 0.282F, 0.302F, 1.0F},
             .warning = {0.949F, 0.737F, 0.212F, 1.0F},
             .dark = true}};
}

bool usable(const Rgba& c) {
    const auto unit = [](float v) { return std::isfinite(v) && v >= 0.0F && v <= 1.0F; };
    return unit(c.r) && unit(c.g) && unit(c.b) && unit(c.a);
}

}  // namespace

std::expected<ThemeStore, std::string> load_themes() {
    auto dark = dark_theme();
    const auto& p = dark.palette;
    for (const auto* c : {&p.background, &p.text, &p.primary, &p.success, &p.danger, &p.warning}) {
        if (!usable(*c)) return std::unexpected(std::string(dark_theme_failed_text));
    }
    ThemeStore store;
    store.themes.push_back(dark);
    store.active = std::move(dark);
    return store;
}

}  // namespace quelt_terminal::storage
