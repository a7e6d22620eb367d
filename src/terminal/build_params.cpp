// src/terminal/build_params.cpp
#include "terminal/build_params.h"

#include "core/codec/yaml.h"

namespace quelt_terminal {

const std::string_view build_params_yaml = R"(exchanges:
  Phemex:
    order_prefix: qlt_
install_salt: quelt-terminal-install-v1
)";

std::expected<Params, std::string> read_build_params(std::string_view yaml) {
    auto params = quelt_core::codec::from_yaml<Params>(yaml);
    if (!params) return std::unexpected(params.error().to_string());
    return std::move(*params);
}

}  // namespace quelt_terminal
