// src/core/codec/json_text.h
#pragma once

#include <string>

#include "core/codec/error.h"
#include "core/codec/reader.h"
#include "core/codec/record.h"
#include "core/codec/writer.h"

namespace quelt_core::codec {

// A JSON value kept as its text: read as it stands in the input, written
// back unchanged. For a payload whose type only a later step knows (a
// reply's "result", read once the request it answers is found).
// Other encodings neither read nor write it.
struct JsonText {
    std::string text;
    bool operator==(const JsonText&) const = default;
};

template <>
struct Codec<JsonText> {
    template <Reader R>
    static DecodeResult<void> read(R& r, JsonText& out) {
        if constexpr (requires { r.read_raw(); }) {
            auto text = r.read_raw();
            if (!text) return std::unexpected(std::move(text.error()));
            out.text.assign(text->data(), text->size());
            return {};
        } else {
            return std::unexpected(r.locate(DecodeError::custom("JSON text is read from JSON only")));
        }
    }

    template <Writer W>
    static void write(W& w, const JsonText& value) {
        if constexpr (requires { w.write_raw(value.text); })
            w.write_raw(value.text);
        else
            w.fail(EncodeError{"JSON text is written as JSON only"});
    }
};

// A number kept as the text it was sent with, for an identifier a venue
// sends as a JSON number on one endpoint and as a string on another:
// 12345678901 and "12345678901" both read as "12345678901". Written as a
// string, so no digit is lost to a reader that takes numbers as doubles.
struct NumberText {
    std::string text;
    bool operator==(const NumberText&) const = default;
};

template <>
struct Codec<NumberText> {
    template <Reader R>
    static DecodeResult<void> read(R& r, NumberText& out) {
        auto kind = r.peek_kind();
        if (!kind) return std::unexpected(std::move(kind.error()));
        if (*kind == ValueKind::integer || *kind == ValueKind::floating) {
            if constexpr (requires { r.read_raw(); }) {
                auto text = r.read_raw();
                if (!text) return std::unexpected(std::move(text.error()));
                out.text.assign(text->data(), text->size());
                return {};
            } else if (*kind == ValueKind::integer) {
                auto n = r.read_i64("i64");
                if (!n) return std::unexpected(std::move(n.error()));
                out.text = std::to_string(*n);
                return {};
            }
        }
        auto text = r.read_string();
        if (!text) return std::unexpected(std::move(text.error()));
        out.text = std::move(*text);
        return {};
    }

    template <Writer W>
    static void write(W& w, const NumberText& value) {
        w.write_str(value.text);
    }
};

}  // namespace quelt_core::codec
