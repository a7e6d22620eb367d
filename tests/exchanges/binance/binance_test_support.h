// Shared by the Binance tests: a runtime with a deadline on every wait, a
// loopback venue, and the venue's published signing example.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>

#include "core/util/async_test_support.h"
#include "core/util/runtime.h"
#include "exchanges/binance/endpoints.h"
#include "exchanges/binance/ws_api.h"
#include "support/net/loopback_server.h"

namespace binance_test {

using namespace std::chrono_literals;

inline constexpr auto deadline = 10s;

// The venue's own example of a signed order: these credentials, this
// time and these parameters sign to `doc_signature`.
inline const binance::BinanceCredentials doc_credentials{
    "vmPUZE6mv9SD5VNHk4HlWFsOr6aKE2zvsw0MuIgwCIPy6utIco14y7Ju91duEh8A",
    "NhqPtmdSJYdKjVHjA7PZj4Mge3R5YNiP1e3UZjInClVN65XAbvqqM6A7H5fATj0j"};
inline constexpr std::int64_t doc_timestamp = 1645423376532;
inline constexpr std::string_view doc_signature = "cc15477742bd704c29492d96c7ead9414dfd8e0ec4a00f947bb5bb454ddbd08a";

inline binance::BinanceWsApiParams doc_order_params() {
    return {{"symbol", "BTCUSDT"},      {"side", "SELL"},     {"type", "LIMIT"},
            {"timeInForce", "GTC"},     {"quantity", "0.01000000"}, {"price", "52000.00"},
            {"newOrderRespType", "ACK"}, {"recvWindow", 100}};
}

// What the fake venue computes to check a signature it received.
inline std::string hmac_hex(std::string_view key, std::string_view text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(text.data()),
         text.size(), digest, &size);
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < size; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 0x0F];
    }
    return out;
}

// Two workers, so a connection's coroutines and its consumer really run on
// different threads.
class Runner {
public:
    Runner() : runtime_(quelt_core::util::RuntimeOptions{.worker_threads = 2, .blocking_threads = 1}) {
        EXPECT_TRUE(runtime_.start().has_value());
    }

    boost::asio::any_io_executor executor() const { return runtime_.executor(); }

    // Runs the coroutine on the runtime and waits for it; none when it did
    // not finish within the deadline (the test then fails).
    template <class T>
    std::optional<T> run(boost::asio::awaitable<T> task, std::chrono::milliseconds limit = deadline) {
        auto promise = std::make_shared<std::promise<T>>();
        auto done = promise->get_future();
        boost::asio::co_spawn(runtime_.executor(), deliver(std::move(task), promise),
                              [promise](std::exception_ptr e) {
                                  if (e) promise->set_exception(e);
                              });
        if (done.wait_for(limit) != std::future_status::ready) {
            ADD_FAILURE() << "coroutine did not finish within the deadline";
            return std::nullopt;
        }
        return done.get();
    }

private:
    template <class T>
    static boost::asio::awaitable<void> deliver(boost::asio::awaitable<T> task, std::shared_ptr<std::promise<T>> promise) {
        promise->set_value(co_await std::move(task));
    }

    quelt_core::util::Runtime runtime_;
};

inline quelt_test::LoopbackServer start_server() {
    auto server = quelt_test::LoopbackServer::start();
    if (!server) ADD_FAILURE() << server.error();
    return std::move(*server);
}

inline std::string base_of(const quelt_test::LoopbackServer& server, std::string_view scheme) {
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(server.port());
}

inline binance::BinanceEndpoints loopback_endpoints(const quelt_test::LoopbackServer& server) {
    const auto wss = base_of(server, "wss");
    return {wss, wss, wss, base_of(server, "https")};
}

inline binance::BinanceWsSettings loopback_settings(const quelt_test::LoopbackServer& server) {
    return {nullptr, server.ca_pem()};
}

// The text messages the client sent on one connection, parsed.
inline std::vector<boost::json::value> client_messages(const quelt_test::LoopbackServer& server,
                                                       std::size_t connection) {
    std::vector<boost::json::value> out;
    for (const auto& record : server.ws_records())
        if (record.connection == connection && record.kind == quelt_test::WsRecord::Kind::Text)
            out.push_back(boost::json::parse(record.payload));
    return out;
}

using quelt_test::eventually;

// A clock the test steps; the signer reads it when it takes a command.
struct SteppedClock {
    std::shared_ptr<std::atomic<std::int64_t>> now = std::make_shared<std::atomic<std::int64_t>>(doc_timestamp);
    binance::VenueClock clock() const {
        return [now = now] { return now->load(); };
    }
};

}  // namespace binance_test
