// src/terminal/storage/theme.cpp
#include "terminal/storage/theme.h"

#include <array>
#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "core/storage/io.h"
#include "core/util/log.h"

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

const quelt_core::util::log::Logger& theme_log() {
    static const auto& lg = quelt_core::util::log::logger("quelt_terminal::storage::theme");
    return lg;
}

// Names a stored setting may still carry from earlier versions.
constexpr std::array<std::pair<std::string_view, std::string_view>, 2> legacy_theme_names{{
    {"Default Dark", "Dark"},
    {"Rivo Default", "Graphite"},
}};

bool usable(const Rgba& c) {
    const auto unit = [](float v) { return std::isfinite(v) && v >= 0.0F && v <= 1.0F; };
    return unit(c.r) && unit(c.g) && unit(c.b) && unit(c.a);
}

}  // namespace

std::expected<void, std::string> save_theme_settings(std::string_view active_name) {
    auto saved = quelt_core::storage::save_record(theme_settings_path, ThemeSettings{std::string(active_name)});
    if (!saved) return std::unexpected(saved.error().to_string());
    return {};
}

std::expected<ThemeStore, std::string> load_themes() {
    auto dark = dark_theme();
    const auto& p = dark.palette;
    for (const auto* c : {&p.background, &p.text, &p.primary, &p.success, &p.danger, &p.warning}) {
        if (!usable(*c)) return std::unexpected(std::string(dark_theme_failed_text));
    }
    auto settings = quelt_core::storage::load_or_default<ThemeSettings>(theme_settings_path, "ThemeSettings");
    for (const auto& [former, current] : legacy_theme_names) {
        if (settings.active_name != former) continue;
        settings.active_name = current;
        (void)save_theme_settings(settings.active_name);
    }
    ThemeStore store;
    store.themes.push_back(dark);
    if (settings.active_name != dark.name)
        theme_log().warn(
            fmt::format("Active theme '{}' not found, falling back to '{}'", settings.active_name, dark.name));
    store.active = std::move(dark);
    return store;
}

}  // namespace quelt_terminal::storage
