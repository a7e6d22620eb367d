// src/core/storage/data/redacted_error.cpp
#include "core/storage/data/redacted_error.h"

#include <concepts>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include <fmt/format.h>

namespace quelt_core::storage::data {

namespace {

constexpr std::string_view hidden = "***";

codec::Found without_value(codec::Found found) {
    using K = codec::Found::Kind;
    switch (found.kind) {
        case K::string: found.text = std::string(hidden); break;
        case K::boolean:
        case K::unsigned_integer:
        case K::signed_integer:
        case K::floating: {
            // The kind stays visible, the number or flag does not.
            const std::string_view kind = found.kind == K::boolean    ? "boolean"
                                          : found.kind == K::floating ? "floating point"
                                                                      : "integer";
            return codec::Found::other(fmt::format("{} `{}`", kind, hidden));
        }
        default: break;
    }
    return found;
}

}  // namespace

StorageError without_stored_values(StorageError error) {
    auto* decode = std::get_if<StorageError::Decode>(&error.kind);
    if (!decode) return error;
    auto& e = decode->error;
    e.found = without_value(std::move(e.found));
    // The name found in place of a variant is the file's text; the key of a
    // missing or duplicate field is the record's own and stays.
    if (e.kind == codec::DecodeError::Kind::unknown_variant) e.key = std::string(hidden);
    // A wrong marker's name carries the flag, or the small number or length,
    // that its byte holds; the marker's family stays.
    if (e.kind == codec::DecodeError::Kind::type_mismatch) {
        if (e.message == "True" || e.message == "False")
            e.message = std::string(hidden);
        else if (const auto open = e.message.find('('); open != std::string::npos)
            e.message = e.message.substr(0, open) + "(" + std::string(hidden) + ")";
    }
    return error;
}

std::string SealedFileSaveError::to_string() const {
    return std::visit([](const auto& e) { return e.to_string(); }, kind);
}

std::string SealedFileSaveError::debug_string() const {
    return std::visit(
        [](const auto& e) -> std::string {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::same_as<E, StorageError>)
                return fmt::format("Storage({})", e.debug_string());
            else
                return fmt::format("Protect {{ kind: {}, detail: \"{}\" }}", static_cast<int>(e.kind), e.detail);
        },
        kind);
}

}  // namespace quelt_core::storage::data
