// src/core/storage/config/bundle_writer.cpp
#include "core/storage/config/bundle_writer.h"

#include <boost/describe/members.hpp>
#include <boost/mp11/algorithm.hpp>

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

// Every key of `General` in declaration order; the ones other writers share
// go through their own writer so the forms cannot drift apart.
codec::EncodeResult<void> write_general(codec::YamlWriter& w, const General& general) {
    w.begin_record("General", codec::record_info<General>().size());
    codec::EncodeResult<void> result;
    boost::mp11::mp_for_each<boost::describe::describe_members<General, boost::describe::mod_public>>([&](auto d) {
        if (!result) return;
        const std::string_view key = d.name;
        const auto& value = general.*d.pointer;
        using V = std::remove_cvref_t<decltype(value)>;
        if constexpr (std::same_as<V, Language>)
            result = serialize_language_yaml(w, value);
        else if constexpr (std::same_as<V, TickRate>)
            result = serialize_tick_rate_yaml(w, value);
        else if constexpr (std::same_as<V, LocalApiConfig>)
            result = serialize_local_api_config_yaml(w, value);
        else if constexpr (std::same_as<V, std::uint8_t>)
            result = key == "millisecond_digits" ? serialize_millisecond_digits_yaml(w, value) : keyed(w, key, value);
        else
            result = keyed(w, key, value);
    });
    if (!result) return result;
    w.end_record();
    return status(w);
}

codec::EncodeResult<void> write_sounds(codec::YamlWriter& w, const SoundsConfig& sounds) {
    w.begin_record("SoundsConfig", codec::record_info<SoundsConfig>().size());
    codec::EncodeResult<void> result;
    boost::mp11::mp_for_each<boost::describe::describe_members<SoundsConfig, boost::describe::mod_public>>(
        [&](auto d) {
            if (!result) return;
            const auto& value = sounds.*d.pointer;
            if constexpr (std::same_as<std::remove_cvref_t<decltype(value)>, SoundEvent>)
                result = serialize_sound_event_yaml(w, d.name, value);
            else
                result = keyed(w, d.name, value);
        });
    if (!result) return result;
    w.end_record();
    return status(w);
}

codec::EncodeResult<void> write_panes(codec::YamlWriter& w, const PanesConfig& panes) {
    w.begin_record(codec::stored_type_name<PanesConfig>(), codec::record_info<PanesConfig>().size());
    codec::EncodeResult<void> result;
    boost::mp11::mp_for_each<boost::describe::describe_members<PanesConfig, boost::describe::mod_public>>(
        [&](auto d) {
            if (result) result = keyed(w, d.name, panes.*d.pointer);
        });
    if (!result) return result;
    w.end_record();
    return status(w);
}

}  // namespace

codec::EncodeResult<void> serialize_bundle_config_yaml(codec::YamlWriter& w, const std::optional<Config>& config) {
    if (!config) {
        w.write_none();
        return status(w);
    }
    w.begin_record("Config", 4);
    w.field("general");
    if (auto r = write_general(w, config->general); !r) return r;
    w.field("panes");
    if (auto r = write_panes(w, config->panes); !r) return r;
    if (auto r = keyed(w, "visibility", config->visibility); !r) return r;
    w.field("sounds");
    if (auto r = write_sounds(w, config->sounds); !r) return r;
    w.end_record();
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
