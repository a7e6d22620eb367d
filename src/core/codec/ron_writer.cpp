#include "core/codec/ron_writer.h"

namespace quelt_core::codec {

void RonWriter::write_uint(std::uint64_t v, unsigned) { printer_.unsigned_integer(v); }

void RonWriter::write_int(std::int64_t v, unsigned) { printer_.integer(v); }

void RonWriter::write_bytes(const Bytes& bytes) {
    printer_.open('[');
    for (const std::uint8_t b : bytes.data) {
        printer_.item();
        printer_.unsigned_integer(b);
    }
    printer_.close();
}

void RonWriter::begin_some() {
    printer_.raw("Some");
    printer_.open('(', true);
    printer_.item();
}

void RonWriter::begin_record(std::string_view, std::size_t) { printer_.open('('); }

void RonWriter::write_unit_variant(std::string_view, std::size_t, std::string_view name) { printer_.raw(name); }

void RonWriter::begin_newtype_variant(std::string_view, std::size_t, std::string_view name) {
    printer_.raw(name);
    printer_.open('(', true);
    printer_.item();
}

void RonWriter::begin_tuple_variant(std::string_view, std::size_t, std::string_view name, std::size_t) {
    printer_.raw(name);
    printer_.open('(', true);
}

void RonWriter::begin_struct_variant(std::string_view, std::size_t, std::string_view name, std::size_t) {
    printer_.raw(name);
    printer_.open('(');
}

}  // namespace quelt_core::codec
