// Internal to the loopback server: shared by its accept loop and its two
// session translation units (TLS and plain).
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <utility>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>

#include "io_thread.h"
#include "loopback_server.h"

namespace quelt_test::detail {

struct ServerRecord {
    std::size_t accepted = 0;
    std::size_t ws_accepted = 0;
    std::size_t ws_messages = 0;
    std::vector<HttpRequest> http_requests;
    std::vector<HttpRequest> ws_upgrades;
    std::vector<WsRecord> ws_records;

    std::deque<HttpResponse> responses;
    HttpHandler handler;
    std::deque<WsScript> ws_scripts;
    WsScript default_ws_script{ws::Echo{}};
};

// Lives as long as the server or its last session, on the server's thread;
// only `record` is touched by the test thread.
struct ServerCore {
    ServerCore(boost::asio::io_context& context, Closers& closers) : context(context), closers(closers), acceptor(context) {}

    boost::asio::io_context& context;
    Closers& closers;
    boost::asio::ip::tcp::acceptor acceptor;
    std::unique_ptr<boost::asio::ssl::context> tls;  // null when plain
    Watched<ServerRecord> record;

    // Records the request and picks its answer.
    HttpResponse answer(HttpRequest request);

    // Records an accepted upgrade; gives the connection's index and script.
    std::pair<std::size_t, WsScript> begin_ws(HttpRequest upgrade);

    void record_ws(WsRecord record);
};

void serve_tls(std::shared_ptr<ServerCore> core, boost::asio::ip::tcp::socket socket);
void serve_plain(std::shared_ptr<ServerCore> core, boost::asio::ip::tcp::socket socket);

}  // namespace quelt_test::detail
