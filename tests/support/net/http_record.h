#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quelt_test {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// A request as a fake received it: headers in the order sent, names as spelt.
struct HttpRequest {
    std::string method;
    std::string target;
    HttpHeaders headers;
    std::string body;

    // The first header of that name, compared without case.
    std::optional<std::string> header(std::string_view name) const;
};

// A scripted answer of the loopback server. Content-Length is set from the
// body; `delay` holds the answer back, for a client's time limits.
struct HttpResponse {
    unsigned status = 200;
    HttpHeaders headers;
    std::string body;
    std::chrono::milliseconds delay{0};
};

}  // namespace quelt_test
