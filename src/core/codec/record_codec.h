// src/core/codec/record_codec.h
#pragma once

// Compiling a record's codec once. The generic reader and writer are
// templates over the record and the encoding, so every file that reads or
// writes a record instantiates the whole tree of its fields again, for
// each encoding it names. A record header declares, after its namespace,
// which encodings the record is kept in, and that their reader and writer
// are compiled elsewhere; one .cpp compiles them:
//
//       // price_levels.h, at namespace scope after the record
//       QUELT_DECLARE_RECORD_CODEC(quelt_core::price_alerts::PriceLevels, ron)
//
//       // price_levels.cpp
//       QUELT_DEFINE_RECORD_CODEC(quelt_core::price_alerts::PriceLevels, ron)
//
// The encoding is `yaml`, `ron` or `msgpack` for a record whose file has
// one encoding, `any` for one whose encoding follows the file's extension
// or the user's choice, or that is kept inside records of several
// encodings. The stored files (storage/io.h) of a record with one encoding
// use only that reader and writer, and refuse a path of another encoding.
// Other encodings of the record still work where they are named (a test
// reading it as MessagePack), compiled in that file as before.
//
// Records nested in a declared record that declare their own codec are
// compiled in their own .cpp, not again in the outer one: declare a field
// record that stands in many records or in a large one.

#include <string_view>

#include "core/codec/msgpack.h"
#include "core/codec/reader.h"
#include "core/codec/ron_reader.h"
#include "core/codec/ron_writer.h"
#include "core/codec/writer.h"
#include "core/codec/yaml_reader.h"
#include "core/codec/yaml_writer.h"

namespace quelt_core::codec {

// The encodings a record is kept in.
enum class StoredEncoding { any, yaml, ron, msgpack };

// Set by QUELT_DECLARE_RECORD_CODEC; a record that declares nothing is
// read and written in whatever encoding its file names.
template <class T>
inline constexpr StoredEncoding stored_encoding_v = StoredEncoding::any;

}  // namespace quelt_core::codec

// One encoding's reader and writer of T; EXTERN is `extern` to declare them
// or empty to compile them.
#define QUELT_RECORD_CODEC_PAIR_(EXTERN, T, READER, WRITER)                                         \
    EXTERN template void quelt_core::codec::write<quelt_core::codec::WRITER, T>(                      \
        quelt_core::codec::WRITER&, const T&);                                                       \
    EXTERN template quelt_core::codec::DecodeResult<void>                                            \
    quelt_core::codec::read_into<T, quelt_core::codec::READER>(quelt_core::codec::READER&, T&);

#define QUELT_RECORD_CODEC_yaml_(EXTERN, T) QUELT_RECORD_CODEC_PAIR_(EXTERN, T, YamlReader, YamlWriter)
#define QUELT_RECORD_CODEC_ron_(EXTERN, T) QUELT_RECORD_CODEC_PAIR_(EXTERN, T, RonReader, RonWriter)
#define QUELT_RECORD_CODEC_msgpack_(EXTERN, T) QUELT_RECORD_CODEC_PAIR_(EXTERN, T, MsgpackReader, MsgpackWriter)
#define QUELT_RECORD_CODEC_any_(EXTERN, T)                                                            \
    QUELT_RECORD_CODEC_yaml_(EXTERN, T) QUELT_RECORD_CODEC_ron_(EXTERN, T) QUELT_RECORD_CODEC_msgpack_(EXTERN, T)

// In the record's header, at global scope after its namespace; `T` fully
// qualified, `ENCODING` one of yaml, ron, msgpack, any.
#define QUELT_DECLARE_RECORD_CODEC(T, ENCODING)                                                       \
    template <>                                                                                      \
    inline constexpr quelt_core::codec::StoredEncoding quelt_core::codec::stored_encoding_v<T> =      \
        quelt_core::codec::StoredEncoding::ENCODING;                                                 \
    QUELT_RECORD_CODEC_##ENCODING##_(extern, T)

// In exactly one .cpp of the library that holds the record, with the
// header's encoding.
#define QUELT_DEFINE_RECORD_CODEC(T, ENCODING)                                                        \
    static_assert(quelt_core::codec::stored_encoding_v<T> == quelt_core::codec::StoredEncoding::ENCODING, \
                  "the definition names the encoding its header declares");                          \
    QUELT_RECORD_CODEC_##ENCODING##_(, T)
