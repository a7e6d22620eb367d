// src/terminal/build_params.h
#pragma once

// The build parameters compiled into the program: per venue the prefix of
// client order ids and the broker id, and the salt of the install's
// hardware identifier.

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <boost/describe/class.hpp>

namespace quelt_terminal {

struct ExchangeBuildParams {
    std::optional<std::string> order_prefix;
    std::optional<std::string> broker_api;
    friend bool operator==(const ExchangeBuildParams&, const ExchangeBuildParams&) = default;
};
BOOST_DESCRIBE_STRUCT(ExchangeBuildParams, (), (order_prefix, broker_api))

struct Params {
    std::map<std::string, ExchangeBuildParams> exchanges;
    std::string install_salt;
    friend bool operator==(const Params&, const Params&) = default;
};
BOOST_DESCRIBE_STRUCT(Params, (), (exchanges, install_salt))

struct ExchangeBuildParamsRules {
    static constexpr bool all_defaults = true;
};
ExchangeBuildParamsRules codec_rules(const ExchangeBuildParams*);

inline constexpr std::string_view load_app_build_failed_text = "Load app build failed.";

// The shipped document.
extern const std::string_view build_params_yaml;

// Both keys are required; the error is the reader's text.
[[nodiscard]] std::expected<Params, std::string> read_build_params(std::string_view yaml);

}  // namespace quelt_terminal
