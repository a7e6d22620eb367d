#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include <openssl/evp.h>

// What a proxy client writes, byte for byte, for the tests that talk to the
// fake proxies without a client library.
namespace support_test {

inline std::string bytes(std::initializer_list<int> list) {
    std::string out;
    for (int b : list) out += static_cast<char>(b);
    return out;
}

inline std::string port_bytes(std::uint16_t port) { return bytes({port >> 8, port & 0xFF}); }

inline std::string base64(std::string_view data) {
    std::string out(4 * ((data.size() + 2) / 3), '\0');
    EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), reinterpret_cast<const unsigned char*>(data.data()),
                    static_cast<int>(data.size()));
    return out;
}

inline std::string connect_request(std::string_view host_port, std::string_view authorization = {}) {
    std::string r = "CONNECT " + std::string(host_port) + " HTTP/1.1\r\nHost: " + std::string(host_port) + "\r\n";
    if (!authorization.empty()) r += "Proxy-Authorization: " + std::string(authorization) + "\r\n";
    return r + "\r\n";
}

inline std::string basic(std::string_view user, std::string_view password) {
    return "Basic " + base64(std::string(user) + ":" + std::string(password));
}

inline std::string socks5_greeting(std::initializer_list<int> methods) {
    std::string r = bytes({0x05, static_cast<int>(methods.size())});
    for (int m : methods) r += static_cast<char>(m);
    return r;
}

inline std::string socks5_password(std::string_view user, std::string_view password) {
    return bytes({0x01, static_cast<int>(user.size())}) + std::string(user) +
           bytes({static_cast<int>(password.size())}) + std::string(password);
}

// Remote resolution: the proxy gets the name, not an address.
inline std::string socks5_connect_name(std::string_view host, std::uint16_t port, int command = 0x01) {
    return bytes({0x05, command, 0x00, 0x03, static_cast<int>(host.size())}) + std::string(host) + port_bytes(port);
}

inline std::string socks5_connect_ipv4(std::initializer_list<int> address, std::uint16_t port, int command = 0x01) {
    return bytes({0x05, command, 0x00, 0x01}) + bytes(address) + port_bytes(port);
}

inline std::string socks4_connect(std::initializer_list<int> address, std::uint16_t port, std::string_view user,
                                  std::string_view name = {}) {
    std::string r = bytes({0x04, 0x01}) + port_bytes(port) + bytes(address) + std::string(user) + '\0';
    if (!name.empty()) r += std::string(name) + '\0';
    return r;
}

}  // namespace support_test
