#include "terminal/proxy_provision/service_provider.h"

#include <chrono>

#include <gtest/gtest.h>

#include "core/exchanges/proxy_router.h"
#include "core/util/clock.h"

namespace {

using namespace std::chrono_literals;
namespace provision = quelt_terminal::proxy_provision;
namespace data = quelt_core::storage::data;

// With a dedicated proxy in the router, a failed direct route moves the
// service onto it for the window and no longer: exactly one window later it
// is direct again, and a later failure opens a fresh window.
TEST(ServiceProxyProvider, ADirectFailureHoldsOnlyForItsWindow) {
    quelt_core::util::ManualClock clock;
    auto router = quelt_core::exchanges::make_proxy_router({}, {}, &clock);
    router.dedicated->value = data::Proxy{"__dedicated", data::ProxyScheme::Socks5, "10.1.2.3:1080", "install", ""};
    provision::ServiceProxyProvider provider(router, provision::telemetry_failure_window);

    EXPECT_FALSE(provider.current_stream_proxy().has_value());
    provider.report_proxy_result(false);
    EXPECT_TRUE(provider.current_stream_proxy().has_value());
    clock.advance(299s);
    EXPECT_TRUE(provider.current_stream_proxy().has_value());
    clock.advance(1s);
    EXPECT_FALSE(provider.current_stream_proxy().has_value());
    EXPECT_FALSE(provider.last_failure().has_value());
    provider.mark_proxy_failed();
    EXPECT_TRUE(provider.current_stream_proxy().has_value());
}

}  // namespace
