// src/core/storage/config/bundle_writer.cpp
#include "core/storage/config/bundle_writer.h"

#include "core/codec/writer.h"

namespace quelt_core::storage::config {

namespace {

codec::EncodeResult<void> status(const codec::YamlWriter& w) {
    if (w.error()) return std::unexpected(*w.error());
    return {};
}

template <class T>
codec::EncodeResult<void> keyed(codec::YamlWriter& w, std::string_view key, const T& value) {
    w.field(key);
    codec::write(w, value);
    return status(w);
}

}  // namespace

codec::EncodeResult<void> serialize_bundle_config_yaml(codec::YamlWriter& w, const std::optional<Config>& config) {
    // The records' own writer already puts every key in declaration order,
    // and the small writers below are that same writer under their key.
    codec::write(w, config);
    return status(w);
}

codec::EncodeResult<void> serialize_language_yaml(codec::YamlWriter& w, Language language) {
    return keyed(w, "language", language);
}

codec::EncodeResult<void> serialize_tick_rate_yaml(codec::YamlWriter& w, TickRate rate) {
    return keyed(w, "tick_rate", rate);
}

codec::EncodeResult<void> serialize_millisecond_digits_yaml(codec::YamlWriter& w, std::uint8_t digits) {
    return keyed(w, "millisecond_digits", digits);
}

codec::EncodeResult<void> serialize_local_api_config_yaml(codec::YamlWriter& w, const LocalApiConfig& config) {
    return keyed(w, "local_api", config);
}

codec::EncodeResult<void> serialize_sound_event_yaml(codec::YamlWriter& w, std::string_view key,
                                                     const SoundEvent& event) {
    return keyed(w, key, event);
}

codec::EncodeResult<void> serialize_font_yaml(codec::YamlWriter& w, std::string_view key, const Font& font) {
    return keyed(w, key, font);
}

}  // namespace quelt_core::storage::config
