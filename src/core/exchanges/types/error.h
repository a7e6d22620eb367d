// src/core/exchanges/types/error.h
#pragma once

#include <memory>
#include <string>
#include <utility>

namespace quelt_core {

// The boxed error of the exchange interface and of the checks in front of
// it: one text that the user finally sees. It crosses threads inside results
// and messages, so a copy shares the text instead of duplicating it.
class Error {
public:
    explicit Error(std::string message) : message_(std::make_shared<const std::string>(std::move(message))) {}

    const std::string& message() const noexcept { return message_ ? *message_ : empty(); }

    std::string to_string() const { return message(); }     // Display text: the message alone
    std::string debug_string() const { return message(); }  // Debug text

private:
    static const std::string& empty() noexcept {
        static const std::string text;
        return text;
    }

    std::shared_ptr<const std::string> message_;
};

}  // namespace quelt_core
