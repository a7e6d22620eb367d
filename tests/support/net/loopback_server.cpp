#include "loopback_server.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "io_thread.h"
#include "server_core.h"

namespace quelt_test {

namespace asio = boost::asio;

namespace detail {

HttpResponse ServerCore::answer(HttpRequest request) {
    HttpHandler handler;
    std::optional<HttpResponse> scripted;
    const HttpRequest seen = request;
    record.update([&](ServerRecord& r) {
        r.http_requests.push_back(std::move(request));
        if (!r.responses.empty()) {
            scripted = std::move(r.responses.front());
            r.responses.pop_front();
        } else {
            handler = r.handler;
        }
    });
    if (scripted) return std::move(*scripted);
    // Outside the lock: a handler may call back into the server.
    if (handler) return handler(seen);
    return HttpResponse{404, {}, "no scripted response", {}};
}

std::pair<std::size_t, WsScript> ServerCore::begin_ws(HttpRequest upgrade) {
    std::pair<std::size_t, WsScript> result;
    record.update([&](ServerRecord& r) {
        r.ws_upgrades.push_back(std::move(upgrade));
        result.first = r.ws_accepted++;
        if (!r.ws_scripts.empty()) {
            result.second = std::move(r.ws_scripts.front());
            r.ws_scripts.pop_front();
        } else {
            result.second = r.default_ws_script;
        }
    });
    return result;
}

void ServerCore::record_ws(WsRecord item) {
    record.update([&](ServerRecord& r) {
        if (item.kind == WsRecord::Kind::Text || item.kind == WsRecord::Kind::Binary) ++r.ws_messages;
        r.ws_records.push_back(std::move(item));
    });
}

namespace {

asio::awaitable<void> accept_loop(std::shared_ptr<ServerCore> core) {
    CloserEntry entry(core->closers, [c = core.get()] {
        boost::system::error_code ec;
        c->acceptor.close(ec);
    });
    for (;;) {
        auto [ec, socket] = co_await core->acceptor.async_accept(asio::as_tuple(asio::use_awaitable));
        if (ec) {
            if (core->closers.stopped() || !core->acceptor.is_open()) co_return;
            continue;
        }
        core->record.update([](ServerRecord& r) { ++r.accepted; });
        if (core->tls) {
            serve_tls(core, std::move(socket));
        } else {
            serve_plain(core, std::move(socket));
        }
    }
}

std::expected<std::unique_ptr<asio::ssl::context>, std::string> make_tls_context(
    const std::optional<CertificatePem>& given) {
    CertificatePem cert;
    if (given) {
        cert = *given;
    } else {
        const auto& authority = shared_test_authority();
        if (!authority) return std::unexpected(authority.error());
        auto issued = authority->issue_localhost();
        if (!issued) return std::unexpected(issued.error());
        cert = std::move(*issued);
    }
    auto context = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_server);
    boost::system::error_code ec;
    context->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                         asio::ssl::context::no_sslv3, ec);
    if (!ec) context->use_certificate_chain(asio::buffer(cert.certificate_pem), ec);
    if (!ec) context->use_private_key(asio::buffer(cert.private_key_pem), asio::ssl::context::pem, ec);
    if (ec) return std::unexpected("server TLS context: " + ec.message());
    return context;
}

}  // namespace
}  // namespace detail

struct LoopbackServer::Impl {
    detail::IoThread io;
    std::shared_ptr<detail::ServerCore> core;
    std::uint16_t port = 0;

    ~Impl() { io.stop(); }
};

LoopbackServer::LoopbackServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
LoopbackServer::LoopbackServer(LoopbackServer&&) noexcept = default;
LoopbackServer& LoopbackServer::operator=(LoopbackServer&&) noexcept = default;
LoopbackServer::~LoopbackServer() = default;

std::expected<LoopbackServer, std::string> LoopbackServer::start(LoopbackServerOptions options) {
    auto impl = std::make_unique<Impl>();
    impl->core = std::make_shared<detail::ServerCore>(impl->io.context(), impl->io.closers());
    if (options.tls) {
        auto context = detail::make_tls_context(options.certificate);
        if (!context) return std::unexpected(context.error());
        impl->core->tls = std::move(*context);
    }
    if (auto listening = detail::listen_on_loopback(impl->core->acceptor); !listening) {
        return std::unexpected(listening.error());
    }
    boost::system::error_code ec;
    impl->port = impl->core->acceptor.local_endpoint(ec).port();
    if (ec) return std::unexpected("server port: " + ec.message());
    detail::spawn(impl->io.context(), detail::accept_loop(impl->core));
    return LoopbackServer(std::move(impl));
}

std::uint16_t LoopbackServer::port() const { return impl_->port; }

const std::string& LoopbackServer::ca_pem() const {
    static const std::string none;
    const auto& authority = shared_test_authority();
    return authority ? authority->ca_pem() : none;
}

void LoopbackServer::push_http_response(HttpResponse response) {
    impl_->core->record.update([&](detail::ServerRecord& r) { r.responses.push_back(std::move(response)); });
}

void LoopbackServer::set_http_handler(HttpHandler handler) {
    impl_->core->record.update([&](detail::ServerRecord& r) { r.handler = std::move(handler); });
}

void LoopbackServer::push_ws_script(WsScript script) {
    impl_->core->record.update([&](detail::ServerRecord& r) { r.ws_scripts.push_back(std::move(script)); });
}

void LoopbackServer::set_default_ws_script(WsScript script) {
    impl_->core->record.update([&](detail::ServerRecord& r) { r.default_ws_script = std::move(script); });
}

std::size_t LoopbackServer::accepted_connections() const {
    return impl_->core->record.read([](const detail::ServerRecord& r) { return r.accepted; });
}

std::size_t LoopbackServer::ws_connections() const {
    return impl_->core->record.read([](const detail::ServerRecord& r) { return r.ws_accepted; });
}

std::vector<HttpRequest> LoopbackServer::http_requests() const {
    return impl_->core->record.read([](const detail::ServerRecord& r) { return r.http_requests; });
}

std::vector<HttpRequest> LoopbackServer::ws_upgrade_requests() const {
    return impl_->core->record.read([](const detail::ServerRecord& r) { return r.ws_upgrades; });
}

std::vector<WsRecord> LoopbackServer::ws_records() const {
    return impl_->core->record.read([](const detail::ServerRecord& r) { return r.ws_records; });
}

bool LoopbackServer::wait_for_connections(std::size_t n, std::chrono::milliseconds timeout) const {
    return impl_->core->record.wait(timeout, [n](const detail::ServerRecord& r) { return r.accepted >= n; });
}

bool LoopbackServer::wait_for_ws_connections(std::size_t n, std::chrono::milliseconds timeout) const {
    return impl_->core->record.wait(timeout, [n](const detail::ServerRecord& r) { return r.ws_accepted >= n; });
}

bool LoopbackServer::wait_for_ws_messages(std::size_t n, std::chrono::milliseconds timeout) const {
    return impl_->core->record.wait(timeout, [n](const detail::ServerRecord& r) { return r.ws_messages >= n; });
}

bool LoopbackServer::wait_for_ws_records(std::size_t n, std::chrono::milliseconds timeout) const {
    return impl_->core->record.wait(timeout, [n](const detail::ServerRecord& r) { return r.ws_records.size() >= n; });
}

bool LoopbackServer::wait_for_http_requests(std::size_t n, std::chrono::milliseconds timeout) const {
    return impl_->core->record.wait(timeout, [n](const detail::ServerRecord& r) { return r.http_requests.size() >= n; });
}

}  // namespace quelt_test
