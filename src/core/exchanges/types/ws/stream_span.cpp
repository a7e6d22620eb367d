#include "core/exchanges/types/ws/stream_span.h"

#include <cstddef>
#include <utility>
#include <vector>

namespace quelt_core::exchanges::types::ws {
namespace {

namespace log = util::log;

const log::Logger& stream_logger() {
    static const auto& lg = log::logger(stream_log_target);
    return lg;
}

std::optional<std::size_t> field_index(std::string_view name) {
    for (std::size_t i = 0; i < StreamSpan::field_names.size(); ++i)
        if (StreamSpan::field_names[i] == name) return i;
    return std::nullopt;
}

}  // namespace

StreamSpan::StreamSpan(std::string stream_type, std::string exchange) {
    values_[0] = std::move(stream_type);
    values_[1] = std::move(exchange);
}

bool StreamSpan::record(std::string_view field, std::string value) {
    const auto index = field_index(field);
    if (!index) return false;
    std::lock_guard lock(mutex_);
    values_[*index] = std::move(value);
    return true;
}

std::optional<std::string> StreamSpan::field(std::string_view name) const {
    const auto index = field_index(name);
    if (!index) return std::nullopt;
    std::lock_guard lock(mutex_);
    return values_[*index];
}

void StreamSpan::log(const log::Logger& logger, log::Level level, std::string_view message,
                     std::initializer_list<log::Field> fields,
                     std::source_location location) const {
    if (level == log::Level::off || !logger.enabled(level)) return;
    // Copied out so a line being written never holds the span's lock.
    std::array<std::optional<std::string>, 4> span_values;
    {
        std::lock_guard lock(mutex_);
        span_values = values_;
    }
    std::vector<log::Field> all;
    all.reserve(span_values.size() + fields.size());
    for (std::size_t i = 0; i < span_values.size(); ++i)
        if (span_values[i]) all.push_back({field_names[i], *span_values[i]});
    all.insert(all.end(), fields.begin(), fields.end());
    logger.log(level, message, std::span<const log::Field>(all), location);
}

void StreamSpan::info(std::string_view message, std::initializer_list<log::Field> fields,
                      std::source_location location) const {
    log(stream_logger(), log::Level::info, message, fields, location);
}

void StreamSpan::error(std::string_view message, std::initializer_list<log::Field> fields,
                       std::source_location location) const {
    log(stream_logger(), log::Level::error, message, fields, location);
}

void record_stream_tags(StreamSpan& span, StreamTags tags) {
    for (auto& [key, value] : tags) span.record(key, std::move(value));
}

}  // namespace quelt_core::exchanges::types::ws
