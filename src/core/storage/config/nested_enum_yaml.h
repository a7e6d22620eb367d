// src/core/storage/config/nested_enum_yaml.h
#pragma once

// A tagged variant whose payload is itself an enumeration shares one YAML
// scalar with it: `!Tab New` is the group's tag on the action's name. The
// generic reader refuses nested enumerations, so the records that store one
// this way take the name from the scalar's text here.

#include <expected>
#include <string>
#include <string_view>
#include <utility>

#include "core/codec/error.h"
#include "core/codec/reader.h"
#include "core/codec/yaml_tree.h"

namespace quelt_core::storage::config {

// The payload's variant name: the text of the tagged scalar the reader is
// at. An empty text, a sequence or a mapping in that place is the
// nested-enumeration error naming `type_name`::`variant`.
template <codec::Reader R>
[[nodiscard]] codec::DecodeResult<std::string> read_nested_enum_name(R& r, std::string_view type_name,
                                                                     std::string_view variant) {
    if constexpr (R::encoding == codec::Encoding::yaml) {
        const auto pending = r.pending_node();
        const bool named = pending && r.document().node(*pending).kind == codec::YamlKind::Scalar &&
                           !r.document().node(*pending).value.empty();
        if (!named)
            return std::unexpected(r.locate(codec::DecodeError::custom(
                "deserializing nested enum in " + std::string(type_name) + "::" + std::string(variant) +
                " from YAML is not supported yet")));
    }
    return r.read_string();
}

}  // namespace quelt_core::storage::config
