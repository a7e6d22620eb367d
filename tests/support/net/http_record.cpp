#include "http_record.h"

#include <algorithm>
#include <cctype>

namespace quelt_test {

std::optional<std::string> HttpRequest::header(std::string_view name) const {
    const auto same = [](std::string_view a, std::string_view b) {
        return std::ranges::equal(a, b, [](char x, char y) {
            return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
        });
    };
    for (const auto& [n, v] : headers) {
        if (same(n, name)) return v;
    }
    return std::nullopt;
}

}  // namespace quelt_test
