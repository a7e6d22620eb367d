#pragma once

#include <array>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>

#include "core/exchanges/types/ws/stream_tags.h"
#include "core/util/log.h"

namespace quelt_core::exchanges::types::ws {

// The log target of the generic stream code.
inline constexpr std::string_view stream_log_target = "quelt_core::exchanges::types::ws";

// A stream's log context ("WebSocket stream"): every line the supervisor and
// the stream's run operation log goes through it and carries its fields, in
// this order: stream_type, exchange, proxy, symbol. The first two are set at
// creation; proxy and symbol start unset (left off the line) and are filled
// only by tag recording. Shared by the supervisor's task and its runs.
class StreamSpan {
public:
    static constexpr std::array<std::string_view, 4> field_names{"stream_type", "exchange",
                                                                 "proxy", "symbol"};

    StreamSpan(std::string stream_type, std::string exchange);
    StreamSpan(const StreamSpan&) = delete;
    StreamSpan& operator=(const StreamSpan&) = delete;

    // True when the span declares `field` and it took the value.
    bool record(std::string_view field, std::string value);
    [[nodiscard]] std::optional<std::string> field(std::string_view name) const;

    // Logs under `logger`'s target with the span's fields before `fields`.
    void log(const util::log::Logger& logger, util::log::Level level, std::string_view message,
             std::initializer_list<util::log::Field> fields = {},
             std::source_location location = std::source_location::current()) const;

    // The same under the stream code's own target.
    void info(std::string_view message, std::initializer_list<util::log::Field> fields = {},
              std::source_location location = std::source_location::current()) const;
    void error(std::string_view message, std::initializer_list<util::log::Field> fields = {},
               std::source_location location = std::source_location::current()) const;

private:
    mutable std::mutex mutex_;
    std::array<std::optional<std::string>, 4> values_;
};

// Records every tag whose key is a field of the span and drops the others.
// A key missing from `tags` leaves its field as it was.
void record_stream_tags(StreamSpan& span, StreamTags tags);

}  // namespace quelt_core::exchanges::types::ws
