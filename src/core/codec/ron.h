#pragma once

// RON entry points for any described type (record.h): the pretty layout
// the program's own files use, a compact one-line layout, and the reader.

#include <string>
#include <string_view>
#include <utility>

#include "core/codec/error.h"
#include "core/codec/reader.h"
#include "core/codec/ron_printer.h"
#include "core/codec/ron_reader.h"
#include "core/codec/ron_syntax.h"
#include "core/codec/ron_writer.h"
#include "core/codec/writer.h"

namespace quelt_core::codec {

template <class T>
[[nodiscard]] EncodeResult<std::string> to_ron(const T& value, RonLayout layout) {
    RonWriter w(layout);
    write(w, value);
    if (w.error()) return std::unexpected(*w.error());
    return w.take();
}

// CR LF line ends, four blanks per level, a comma after every item.
template <class T>
[[nodiscard]] EncodeResult<std::string> to_ron_pretty(const T& value) {
    return to_ron(value, RonLayout::Pretty);
}

// One line without blanks.
template <class T>
[[nodiscard]] EncodeResult<std::string> to_ron_compact(const T& value) {
    return to_ron(value, RonLayout::Compact);
}

// The whole text must be one value of T; errors carry RON's wording and
// position ("<line>:<column>: ...").
template <class T>
[[nodiscard]] DecodeResult<T> from_ron(std::string_view text) {
    auto doc = parse_ron(text);
    if (!doc) return std::unexpected(ron_syntax_decode_error(doc.error()));
    RonReader r(*doc);
    auto value = read<T>(r);
    if (!value) return value;
    if (doc->trailing) return std::unexpected(ron_syntax_decode_error(*doc->trailing));
    return value;
}

}  // namespace quelt_core::codec
