// The websocket client's receive path on loopback through TLS: a fake venue
// writes trade frames of about 200 bytes as fast as it can, and the consumer
// takes them one by one as items. Time per iteration is time per frame, from
// the venue's write through TLS, the reader, the item queue and the consumer.

#include <cstddef>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include "core/util/runtime.h"
#include "exchange_core/ws/connection.h"
#include "support/net/loopback_server.h"

namespace {

namespace asio = boost::asio;
using exchange_core::ws::WsConnection;

// A trade event as venues send them, padded to 200 bytes.
std::string trade_frame(std::size_t i) {
    std::string frame = R"({"e":"trade","E":1700000000123,"s":"BTCUSDT","t":)" + std::to_string(3000000000u + i) +
                        R"(,"p":"43125.12000000","q":"0.00125000","T":1700000000122,"m":true,"M":true,"x":")";
    frame.append(200 - frame.size() - 2, 'a');
    frame += "\"}";
    return frame;
}

void BM_WsReceiveTls(benchmark::State& state) {
    auto server = quelt_test::LoopbackServer::start();
    if (!server) {
        state.SkipWithError(server.error().c_str());
        return;
    }
    const auto frames = static_cast<std::size_t>(state.max_iterations);
    quelt_test::WsScript script;
    script.reserve(frames);
    for (std::size_t i = 0; i < frames; ++i) script.push_back(quelt_test::ws::SendText{trade_frame(i)});
    server->push_ws_script(std::move(script));

    // One worker: reader and consumer take turns on one thread; two: every
    // item crosses threads, as it does in the program.
    const auto workers = static_cast<std::size_t>(state.range(0));
    quelt_core::util::Runtime runtime({.worker_threads = workers, .blocking_threads = 1});
    if (!runtime.start()) {
        state.SkipWithError("runtime did not start");
        return;
    }
    exchange_core::ws::WsClientConfig config;
    config.url = *exchange_core::ws::parse_ws_url("wss://127.0.0.1:" + std::to_string(server->port()) + "/ws");
    config.trusted_ca_pem = server->ca_pem();

    auto run = [&]() -> asio::awaitable<std::string> {
        auto connection = co_await exchange_core::ws::ws_client_connect(config);
        if (!connection) co_return connection.error().to_string();
        std::size_t bytes = 0;
        for (auto _ : state) {
            auto item = co_await connection->next();
            if (!item) co_return "stream ended early";
            const auto* text = std::get_if<exchange_core::ws::WsText>(&*item);
            if (!text) co_return "unexpected item";
            bytes += text->text.size();
            benchmark::DoNotOptimize(text->text.data());
        }
        state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
        co_return std::string();
    };
    const auto failure = asio::co_spawn(runtime.executor(), run(), asio::use_future).get();
    if (!failure.empty()) state.SkipWithError(failure.c_str());
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_WsReceiveTls)->ArgName("workers")->Arg(1)->Arg(2)->Iterations(200000)->UseRealTime()->Unit(
    benchmark::kNanosecond);

}  // namespace
