// src/terminal/proxy_provision/service_provider.cpp
#include "terminal/proxy_provision/service_provider.h"

namespace quelt_terminal::proxy_provision {

std::optional<exchange_core::ProxyEndpoint> ServiceProxyProvider::current_stream_proxy() {
    const auto now = parts_.clock->steady_now();
    bool direct_failed = false;
    {
        std::lock_guard lock(mutex_);
        if (last_failure_ && now - *last_failure_ >= window_)
            last_failure_.reset();
        else
            direct_failed = last_failure_.has_value();
    }
    return quelt_core::exchanges::resolve_proxy_selection(parts_, quelt_core::storage::data::proxy_selection::Auto{},
                                                          direct_failed);
}

void ServiceProxyProvider::mark_proxy_failed() {
    const auto now = parts_.clock->steady_now();
    std::lock_guard lock(mutex_);
    last_failure_ = now;
}

void ServiceProxyProvider::report_proxy_result(bool success) {
    if (!success) mark_proxy_failed();
}

std::vector<std::optional<exchange_core::ProxyEndpoint>> ServiceProxyProvider::candidate_proxy_endpoints() {
    return {current_stream_proxy()};
}

std::optional<quelt_core::util::SteadyTime> ServiceProxyProvider::last_failure() const {
    std::lock_guard lock(mutex_);
    return last_failure_;
}

}  // namespace quelt_terminal::proxy_provision
