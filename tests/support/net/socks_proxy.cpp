#include <algorithm>
#include <optional>
#include <string_view>

#include <boost/asio/ip/address.hpp>

#include "proxies.h"
#include "proxy_common.h"

// g++ 12 pairs Asio's aligned coroutine-frame allocation with the frame's
// operator delete once a coroutine is inlined into its caller, and warns
// about a mismatch that is not there (the frame's delete frees with free()).
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace quelt_test {

namespace asio = boost::asio;
using detail::Handshake;
using detail::tcp;

namespace {
using Core = detail::ProxyCore<SocksProxyOptions, SocksRequest>;
}  // namespace

struct SocksProxy::Impl : Core {
    using Core::Core;
};

namespace {

constexpr std::uint8_t method_none = 0x00;
constexpr std::uint8_t method_password = 0x02;
constexpr std::uint8_t method_unacceptable = 0xFF;

constexpr std::uint8_t rep_succeeded = 0x00;
constexpr std::uint8_t rep_not_allowed = 0x02;
constexpr std::uint8_t rep_host_unreachable = 0x04;
constexpr std::uint8_t rep_refused = 0x05;
constexpr std::uint8_t rep_command_not_supported = 0x07;
constexpr std::uint8_t rep_address_not_supported = 0x08;

constexpr std::uint8_t socks4_granted = 0x5A;
constexpr std::uint8_t socks4_rejected = 0x5B;

// The longest user id or name a SOCKS4 client may send before its NUL.
constexpr std::size_t max_socks4_text = 255;

std::string bytes(std::initializer_list<std::uint8_t> list) { return std::string(list.begin(), list.end()); }

std::uint8_t byte_at(const std::string& s, std::size_t i) { return static_cast<std::uint8_t>(s[i]); }

std::uint16_t port_of(const std::string& s, std::size_t at) {
    return static_cast<std::uint16_t>(byte_at(s, at) << 8 | byte_at(s, at + 1));
}

asio::awaitable<bool> write(Handshake& h, std::string data, const SocksProxyOptions& o) {
    co_return co_await detail::write_reply(h, std::move(data), o.reply_piece_bytes, o.piece_pause);
}

std::uint8_t socks5_failure(detail::TargetFailure failure) {
    switch (failure) {
        case detail::TargetFailure::NotLoopback: return rep_not_allowed;
        case detail::TargetFailure::Unresolved: return rep_host_unreachable;
        case detail::TargetFailure::Refused: return rep_refused;
    }
    return rep_refused;
}

std::string socks5_reply(std::uint8_t code, const tcp::endpoint& bound = {}) {
    std::string reply = bytes({0x05, code, 0x00});
    const auto address = bound.address();
    if (address.is_v6()) {
        reply += '\x04';
        const auto raw = address.to_v6().to_bytes();
        reply.append(raw.begin(), raw.end());
    } else {
        reply += '\x01';
        const auto raw = address.to_v4().to_bytes();
        reply.append(raw.begin(), raw.end());
    }
    reply += static_cast<char>(bound.port() >> 8);
    reply += static_cast<char>(bound.port() & 0xFF);
    return reply;
}

// Reads a NUL-ended text of at most max_socks4_text bytes.
asio::awaitable<std::optional<std::string>> read_text(Handshake& h) {
    std::string text;
    for (;;) {
        auto c = co_await detail::read_exactly(h, 1);
        if (!c) co_return std::nullopt;
        if ((*c)[0] == '\0') co_return text;
        if (text.size() == max_socks4_text) co_return std::nullopt;
        text += (*c)[0];
    }
}

// A text or list preceded by its one-byte length.
asio::awaitable<std::optional<std::string>> read_counted(Handshake& h) {
    auto length = co_await detail::read_exactly(h, 1);
    if (!length) co_return std::nullopt;
    auto data = co_await detail::read_exactly(h, byte_at(*length, 0));
    if (!data) co_return std::nullopt;
    co_return std::move(*data);
}

// The text of an address sent as its raw bytes (4 for IPv4, 16 for IPv6).
template <class Address>
std::string address_text(std::string_view raw) {
    typename Address::bytes_type b;
    std::copy_n(raw.begin(), b.size(), b.begin());
    return Address(b).to_string();
}

// RFC 1929; false when the connection must end.
asio::awaitable<bool> authenticate(Handshake& h, const SocksProxyOptions& o, SocksRequest& rec) {
    auto head = co_await detail::read_exactly(h, 2);
    if (!head || byte_at(*head, 0) != 0x01) co_return false;
    auto username = co_await detail::read_exactly(h, byte_at(*head, 1));
    if (!username) co_return false;
    auto password = co_await read_counted(h);
    if (!password) co_return false;
    rec.password_auth = true;
    rec.username = *username;
    rec.password = *password;
    const bool ok = !o.credentials || (*username == o.credentials->username && *password == o.credentials->password);
    // A failure status is followed by the close the RFC asks for.
    // Built outside the await: g++ 12 cannot keep an initializer list across one.
    std::string status = bytes({0x01, static_cast<std::uint8_t>(ok ? 0x00 : 0x01)});
    if (!co_await write(h, std::move(status), o)) co_return false;
    co_return ok;
}

asio::awaitable<std::optional<tcp::socket>> negotiate5(Handshake& h, const SocksProxyOptions& o, SocksRequest& rec) {
    auto methods = co_await read_counted(h);
    if (!methods) co_return std::nullopt;
    rec.methods.assign(methods->begin(), methods->end());
    const auto offers = [&](std::uint8_t m) { return std::ranges::find(rec.methods, m) != rec.methods.end(); };
    std::uint8_t method = method_unacceptable;
    if (offers(method_password)) method = method_password;
    if (!o.credentials && offers(method_none)) method = method_none;
    std::string choice = bytes({0x05, method});
    if (!co_await write(h, std::move(choice), o) || method == method_unacceptable) co_return std::nullopt;
    if (method == method_password && !co_await authenticate(h, o, rec)) co_return std::nullopt;

    auto request = co_await detail::read_exactly(h, 4);
    if (!request || byte_at(*request, 0) != 0x05) co_return std::nullopt;
    switch (byte_at(*request, 3)) {
        case 0x01: {
            auto raw = co_await detail::read_exactly(h, 4);
            if (!raw) co_return std::nullopt;
            rec.address_type = SocksRequest::AddressType::Ipv4;
            rec.host = address_text<asio::ip::address_v4>(*raw);
            break;
        }
        case 0x03: {
            auto name = co_await read_counted(h);
            if (!name) co_return std::nullopt;
            rec.address_type = SocksRequest::AddressType::Domain;
            rec.host = *name;
            break;
        }
        case 0x04: {
            auto raw = co_await detail::read_exactly(h, 16);
            if (!raw) co_return std::nullopt;
            rec.address_type = SocksRequest::AddressType::Ipv6;
            rec.host = address_text<asio::ip::address_v6>(*raw);
            break;
        }
        default:
            co_await write(h, socks5_reply(rep_address_not_supported), o);
            co_return std::nullopt;
    }
    auto port = co_await detail::read_exactly(h, 2);
    if (!port) co_return std::nullopt;
    rec.port = port_of(*port, 0);

    if (byte_at(*request, 1) != 0x01) {
        co_await write(h, socks5_reply(rep_command_not_supported), o);
        co_return std::nullopt;
    }
    if (o.reply_code != 0) {
        co_await write(h, socks5_reply(o.reply_code), o);
        co_return std::nullopt;
    }
    auto target = co_await detail::connect_loopback_target(rec.host, rec.port);
    if (!target) {
        co_await write(h, socks5_reply(socks5_failure(target.error())), o);
        co_return std::nullopt;
    }
    boost::system::error_code ec;
    const auto bound = target->local_endpoint(ec);
    if (!co_await write(h, socks5_reply(rep_succeeded, bound), o)) co_return std::nullopt;
    co_return std::move(*target);
}

asio::awaitable<std::optional<tcp::socket>> negotiate4(Handshake& h, const SocksProxyOptions& o, SocksRequest& rec) {
    auto head = co_await detail::read_exactly(h, 7);  // command, port, IPv4 address
    if (!head) co_return std::nullopt;
    auto user = co_await read_text(h);
    if (!user) co_return std::nullopt;
    rec.username = *user;
    rec.port = port_of(*head, 1);
    // 0.0.0.x with x non-zero marks a name following the user id (4a).
    const bool named = byte_at(*head, 3) == 0 && byte_at(*head, 4) == 0 && byte_at(*head, 5) == 0 &&
                       byte_at(*head, 6) != 0;
    if (named) {
        auto name = co_await read_text(h);
        if (!name) co_return std::nullopt;
        rec.address_type = SocksRequest::AddressType::Domain;
        rec.host = *name;
    } else {
        rec.address_type = SocksRequest::AddressType::Ipv4;
        rec.host = address_text<asio::ip::address_v4>(std::string_view(*head).substr(3));
    }
    const auto reply = [&](std::uint8_t code) { return bytes({0x00, code}) + head->substr(1, 6); };

    const bool allowed = byte_at(*head, 0) == 0x01 && o.reply_code == 0 &&
                         (!o.credentials || *user == o.credentials->username);
    std::optional<tcp::socket> target;
    if (allowed) {
        auto connected = co_await detail::connect_loopback_target(rec.host, rec.port);
        if (connected) target = std::move(*connected);
    }
    if (!co_await write(h, reply(target ? socks4_granted : socks4_rejected), o)) co_return std::nullopt;
    co_return target;
}

asio::awaitable<void> serve(Core* core, tcp::socket socket) {
    const auto options = core->options();
    auto h = std::make_shared<Handshake>(core->io.closers(), std::move(socket));
    if (options.refuse) {
        h->close();
        co_return;
    }
    auto version = co_await detail::read_exactly(*h, 1);
    if (!version) co_return;
    SocksRequest rec;
    rec.version = byte_at(*version, 0);
    std::optional<tcp::socket> target;
    if (rec.version == 5) {
        target = co_await negotiate5(*h, options, rec);
    } else if (rec.version == 4) {
        target = co_await negotiate4(*h, options, rec);
    }
    rec.granted = target.has_value();
    core->record.update([&](Core::Record& r) {
        r.requests.push_back(rec);
        if (target) ++r.tunnels;
    });
    if (target) {
        detail::start_relay(core->io.closers(), std::move(h->socket), std::move(*target), {});
    } else {
        h->close();
    }
}

}  // namespace

SocksProxy::SocksProxy(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SocksProxy::SocksProxy(SocksProxy&&) noexcept = default;
SocksProxy& SocksProxy::operator=(SocksProxy&&) noexcept = default;
SocksProxy::~SocksProxy() = default;

std::expected<SocksProxy, std::string> SocksProxy::start(SocksProxyOptions options) {
    auto impl = std::make_unique<Impl>(std::move(options));
    Core* core = impl.get();
    auto started = detail::listen_and_serve(*core, [core](tcp::socket socket) {
        detail::spawn(core->io.context(), serve(core, std::move(socket)));
    });
    if (!started) return std::unexpected(started.error());
    return SocksProxy(std::move(impl));
}

std::uint16_t SocksProxy::port() const { return impl_->port; }

void SocksProxy::set_options(SocksProxyOptions options) { impl_->set_options(std::move(options)); }

std::size_t SocksProxy::accepted_connections() const { return impl_->accepted(); }

std::size_t SocksProxy::tunnels_opened() const { return impl_->tunnels(); }

std::vector<SocksRequest> SocksProxy::requests() const { return impl_->requests(); }

bool SocksProxy::wait_for_connections(std::size_t n, std::chrono::milliseconds timeout) const {
    return impl_->wait_for_accepted(n, timeout);
}

bool SocksProxy::wait_for_tunnels(std::size_t n, std::chrono::milliseconds timeout) const {
    return impl_->wait_for_tunnels(n, timeout);
}

bool SocksProxy::wait_for_requests(std::size_t n, std::chrono::milliseconds timeout) const {
    return impl_->wait_for_requests(n, timeout);
}

}  // namespace quelt_test
