// src/terminal/gui/app/outbox.h
#pragma once

// What the views of one frame ask for. A view never changes `App`: each
// widget the user worked pushes its message here, and after the frame the
// event loop hands them to the update in the order they were pushed. A pane
// includes this header and its own state, not the whole application.

#include <cstddef>
#include <utility>
#include <vector>

#include "terminal/gui/app/app_message.h"

namespace quelt_terminal::gui::app {

class Outbox {
public:
    void push(AppMessage message) { messages_.push_back(std::move(message)); }

    [[nodiscard]] bool empty() const { return messages_.empty(); }
    [[nodiscard]] std::size_t size() const { return messages_.size(); }
    [[nodiscard]] const std::vector<AppMessage>& messages() const { return messages_; }

    // Everything pushed so far, oldest first; the outbox is left empty.
    [[nodiscard]] std::vector<AppMessage> take() { return std::exchange(messages_, {}); }

private:
    std::vector<AppMessage> messages_;
};

}  // namespace quelt_terminal::gui::app
