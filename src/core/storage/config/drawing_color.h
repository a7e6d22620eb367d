// src/core/storage/config/drawing_color.h
#pragma once

// The colour of a chart drawing: a colour of the active theme, so the
// drawing follows theme changes, or fixed components.
//
// YAML: `!Themed Axis` (the theme colour's name is the tagged scalar) or a
// mapping tagged `!Custom` with the keys r, g, b, a.

#include <cstdint>
#include <variant>

#include <boost/describe/class.hpp>
#include <boost/describe/enum.hpp>

#include "core/codec/error.h"
#include "core/codec/reader.h"
#include "core/codec/record.h"
#include "core/codec/writer.h"
#include "core/storage/config/nested_enum_yaml.h"

namespace quelt_core::storage::config {

// The theme colours a drawing may follow.
enum class ThemedColor : std::uint8_t { Text, Positive, Negative, Highlight, Axis, CrosshairLine };
BOOST_DESCRIBE_ENUM(ThemedColor, Text, Positive, Negative, Highlight, Axis, CrosshairLine)

namespace drawing_color {
struct Themed {
    static constexpr auto variant_kind = codec::VariantKind::newtype;
    ThemedColor value = ThemedColor::Text;
    friend bool operator==(const Themed&, const Themed&) = default;
};
BOOST_DESCRIBE_STRUCT(Themed, (), (value))

// Components in 0..1 as the colour picker gives them; stored as written.
struct Custom {
    float r = 0.0F;
    float g = 0.0F;
    float b = 0.0F;
    float a = 0.0F;
    friend bool operator==(const Custom&, const Custom&) = default;
};
BOOST_DESCRIBE_STRUCT(Custom, (), (r, g, b, a))
}  // namespace drawing_color

struct DrawingColor : std::variant<drawing_color::Themed, drawing_color::Custom> {
    using variant::variant;
};

}  // namespace quelt_core::storage::config

template <>
struct quelt_core::codec::Codec<quelt_core::storage::config::DrawingColor> {
    using DrawingColor = quelt_core::storage::config::DrawingColor;
    using ThemedColor = quelt_core::storage::config::ThemedColor;

    // YAML: the theme colour's name is the text of the !Themed scalar.
    template <Writer W>
    static void write(W& w, const DrawingColor& value) {
        if constexpr (W::encoding == Encoding::yaml) {
            if (const auto* themed = std::get_if<quelt_core::storage::config::drawing_color::Themed>(&value)) {
                const auto& info = enum_info<DrawingColor>();
                w.begin_newtype_variant(info.type_name, 0, info.variants[0].name);
                w.write_str(enum_info<ThemedColor>().variants[static_cast<std::size_t>(themed->value)].name);
                w.end_newtype_variant();
                return;
            }
        }
        generic_write(w, value);
    }

    template <Reader R>
    static DecodeResult<void> read(R& r, DrawingColor& out) {
        if constexpr (R::encoding == Encoding::yaml) {
            const auto& info = enum_info<DrawingColor>();
            auto index = r.begin_enum(info);
            if (!index) return std::unexpected(std::move(index.error()));
            if (*index != 0) return generic_read_from(r, info, *index, out);
            if (auto content = r.variant_content(info, *index); !content) return content;
            auto name = quelt_core::storage::config::read_nested_enum_name(r, info.type_name, info.variants[0].name);
            if (!name) return std::unexpected(std::move(name.error()));
            const auto& colours = enum_info<ThemedColor>();
            const auto colour = colours.match(*name);
            if (!colour)
                return std::unexpected(
                    r.locate(DecodeError::unknown_variant(*name, colours.type_name, colours.alternatives())));
            out = quelt_core::storage::config::drawing_color::Themed{detail::DescribedEnumMeta<ThemedColor>::values[*colour]};
            return r.end_variant(info, *index);
        } else {
            return generic_read(r, out);
        }
    }

private:
    // The struct variant reads its mapping the ordinary way.
    template <Reader R>
    static DecodeResult<void> generic_read_from(R& r, const EnumInfo& info, std::size_t index, DrawingColor& out) {
        if (auto content = r.variant_content(info, index); !content) return content;
        auto& custom = out.template emplace<quelt_core::storage::config::drawing_color::Custom>();
        if (auto fields = detail::read_alternative(r, custom, info, index); !fields) return fields;
        return r.end_variant(info, index);
    }
};
