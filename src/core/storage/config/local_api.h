// src/core/storage/config/local_api.h
#pragma once

// Settings of the local HTTP API server (the `local_api` entry of the
// general settings) and where its requests to open an instrument go.

#include <cstdint>
#include <string>
#include <variant>

#include <boost/describe/class.hpp>

#include "core/codec/record.h"

namespace quelt_core::storage::config {

namespace local_api_target {
// Ask the user each time.
struct Ask {
    friend bool operator==(const Ask&, const Ask&) = default;
};
BOOST_DESCRIBE_STRUCT(Ask, (), ())

struct NewTab {
    friend bool operator==(const NewTab&, const NewTab&) = default;
};
BOOST_DESCRIBE_STRUCT(NewTab, (), ())

// Stored in YAML as the tag !Link on its text.
struct Link {
    static constexpr auto variant_kind = codec::VariantKind::newtype;
    std::string value;
    friend bool operator==(const Link&, const Link&) = default;
};
BOOST_DESCRIBE_STRUCT(Link, (), (value))
}  // namespace local_api_target

struct LocalApiTarget : std::variant<local_api_target::Ask, local_api_target::NewTab, local_api_target::Link> {
    using variant::variant;
};

struct LocalApiConfig {
    bool enabled = true;
    // Listened on at 127.0.0.1 only.
    std::uint16_t port = 5055;
    LocalApiTarget target = local_api_target::Ask{};

    friend bool operator==(const LocalApiConfig&, const LocalApiConfig&) = default;
};
BOOST_DESCRIBE_STRUCT(LocalApiConfig, (), (enabled, port, target))

struct LocalApiConfigRules {
    static constexpr bool all_defaults = true;
};
LocalApiConfigRules codec_rules(const LocalApiConfig*);

}  // namespace quelt_core::storage::config
