#pragma once

// YAML entry points for any described type (record.h): the block layout
// with the quoting rule, and the reader.

#include <string>
#include <string_view>

#include "core/codec/error.h"
#include "core/codec/reader.h"
#include "core/codec/writer.h"
#include "core/codec/yaml_reader.h"
#include "core/codec/yaml_tree.h"
#include "core/codec/yaml_writer.h"

namespace quelt_core::codec {

template <class T>
[[nodiscard]] EncodeResult<std::string> to_yaml(const T& value) {
    YamlWriter w;
    write(w, value);
    if (w.error()) return std::unexpected(*w.error());
    return w.finish();
}

// One document holding a value of T; errors carry " at line L column C".
template <class T>
[[nodiscard]] DecodeResult<T> from_yaml(std::string_view text) {
    const auto doc = parse_yaml(text);
    if (!doc) return std::unexpected(yaml_syntax_decode_error(doc.error()));
    YamlReader r(*doc);
    return read<T>(r);
}

}  // namespace quelt_core::codec
