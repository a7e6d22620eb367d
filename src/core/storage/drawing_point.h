// src/core/storage/drawing_point.h
#pragma once

// One anchor of a chart drawing, as the saved chart panes and the drawings
// state file store it.

#include <boost/describe/class.hpp>

#include "core/codec/error.h"
#include "core/codec/reader.h"
#include "core/codec/record.h"
#include "core/storage/date_time.h"
#include "core/util/decimal.h"

namespace quelt_core::storage {

struct DrawingPoint {
    DateTime time;
    util::Decimal price;

    friend bool operator==(const DrawingPoint&, const DrawingPoint&) = default;
};
BOOST_DESCRIBE_STRUCT(DrawingPoint, (), (time, price))

}  // namespace quelt_core::storage

// A null point in YAML is a point with nothing in it, so the error names the
// first field it lacks rather than the null.
template <>
struct quelt_core::codec::Codec<quelt_core::storage::DrawingPoint> {
    template <Reader R>
    static DecodeResult<void> read(R& r, quelt_core::storage::DrawingPoint& out) {
        if constexpr (R::encoding == Encoding::yaml) {
            auto present = r.begin_option();
            if (!present) return std::unexpected(std::move(present.error()));
            if (!*present) return std::unexpected(r.locate(DecodeError::missing_field("time", "DrawingPoint")));
        }
        return generic_read(r, out);
    }
};
