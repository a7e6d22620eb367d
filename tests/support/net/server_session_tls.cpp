#include <boost/asio/ssl.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "server_session.h"

namespace quelt_test::detail {

void serve_tls(std::shared_ptr<ServerCore> core, boost::asio::ip::tcp::socket socket) {
    using TlsSession = Session<boost::asio::ssl::stream<boost::asio::ip::tcp::socket>>;
    auto& context = core->context;
    auto& tls = *core->tls;
    auto session = std::make_shared<TlsSession>(std::move(core), std::move(socket), tls);
    spawn(context, TlsSession::run(std::move(session)));
}

}  // namespace quelt_test::detail
