#include "server_session.h"

namespace quelt_test::detail {

void serve_plain(std::shared_ptr<ServerCore> core, boost::asio::ip::tcp::socket socket) {
    using PlainSession = Session<boost::asio::ip::tcp::socket>;
    auto& context = core->context;
    auto session = std::make_shared<PlainSession>(std::move(core), std::move(socket));
    spawn(context, PlainSession::run(std::move(session)));
}

}  // namespace quelt_test::detail
