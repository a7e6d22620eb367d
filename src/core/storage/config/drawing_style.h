// src/core/storage/config/drawing_style.h
#pragma once

// How a chart drawing is stroked: its colour, line width and line style,
// stored with the drawing's anchor points.

#include <boost/describe/class.hpp>

#include "core/storage/config/drawing_color.h"
#include "core/storage/config/pane_enums.h"

namespace quelt_core::storage::config {

// Every field is required: a style with a part missing is not guessed at.
// The width is kept as stored, non-finite included; the chart decides how
// such a line is drawn.
struct DrawingStyle {
    DrawingColor color{drawing_color::Themed{ThemedColor::Text}};
    float width = 1.0F;
    LineStyle style = LineStyle::Solid;
    friend bool operator==(const DrawingStyle&, const DrawingStyle&) = default;
};
BOOST_DESCRIBE_STRUCT(DrawingStyle, (), (color, width, style))

}  // namespace quelt_core::storage::config
