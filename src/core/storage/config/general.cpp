#include "core/storage/config/general.h"

#include <algorithm>
#include <cstdlib>

namespace quelt_core::storage::config {

namespace {

constexpr std::int32_t seconds_per_day = 86'400;
constexpr std::string_view unicode_minus = "\xE2\x88\x92";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Two digits at `pos`, or why not.
std::expected<int, UtcOffsetError> two_digits(std::string_view text, std::size_t pos) {
    for (std::size_t i = pos; i < pos + 2; ++i) {
        if (i >= text.size()) return std::unexpected(UtcOffsetError::too_short);
        if (!is_digit(text[i])) return std::unexpected(UtcOffsetError::invalid);
    }
    return (text[pos] - '0') * 10 + (text[pos + 1] - '0');
}

}  // namespace

std::string_view to_string(UtcOffsetError error) {
    switch (error) {
        case UtcOffsetError::invalid: return "input contains invalid characters";
        case UtcOffsetError::too_short: return "premature end of input";
        case UtcOffsetError::out_of_range: return "input is out of range";
    }
    return "input contains invalid characters";
}

std::expected<UtcOffset, UtcOffsetError> parse_utc_offset(std::string_view text) {
    if (text.empty()) return std::unexpected(UtcOffsetError::too_short);
    int sign = 1;
    std::size_t pos = 0;
    if (text.front() == '+') {
        pos = 1;
    } else if (text.front() == '-') {
        sign = -1;
        pos = 1;
    } else if (text.starts_with(unicode_minus)) {
        sign = -1;
        pos = unicode_minus.size();
    } else {
        return std::unexpected(UtcOffsetError::invalid);
    }
    const auto hours = two_digits(text, pos);
    if (!hours) return std::unexpected(hours.error());
    pos += 2;
    while (pos < text.size() && (text[pos] == ':' || text[pos] == ' ')) ++pos;
    const auto minutes = two_digits(text, pos);
    if (!minutes) return std::unexpected(minutes.error());
    if (*minutes >= 60) return std::unexpected(UtcOffsetError::out_of_range);
    const std::int32_t seconds = *hours * 3600 + *minutes * 60;
    if (seconds >= seconds_per_day) return std::unexpected(UtcOffsetError::out_of_range);
    return UtcOffset{sign * seconds};
}

std::string format_utc_offset(UtcOffset offset) {
    const std::int64_t magnitude = std::abs(static_cast<std::int64_t>(offset.seconds));
    const auto two = [](std::int64_t v) {
        return std::string{static_cast<char>('0' + v / 10 % 10), static_cast<char>('0' + v % 10)};
    };
    std::string out = offset.seconds < 0 ? "-" : "+";
    out += two(magnitude / 3600) + ":" + two(magnitude / 60 % 60);
    if (magnitude % 60 != 0) out += ":" + two(magnitude % 60);
    return out;
}

std::chrono::nanoseconds frame_period(TickRate rate) {
    using std::chrono::nanoseconds;
    using std::chrono::seconds;
    switch (rate) {
        case TickRate::Hz30: return std::chrono::duration_cast<nanoseconds>(seconds(1)) / 30;
        case TickRate::Hz60: break;
        case TickRate::Hz120: return std::chrono::duration_cast<nanoseconds>(seconds(1)) / 120;
    }
    return std::chrono::duration_cast<nanoseconds>(seconds(1)) / 60;
}

std::chrono::nanoseconds clock_tick_period(const General& general) {
    if (!general.show_time || general.millisecond_digits == 0) return std::chrono::milliseconds(250);
    std::chrono::nanoseconds period = std::chrono::seconds(1);
    for (int i = 0; i < std::min<int>(general.millisecond_digits, 3); ++i) period /= 10;
    return std::max(period, frame_period(general.tick_rate));
}

std::string language_display_text(Language language) {
    switch (language) {
        case Language::English: return "English";
        case Language::Russian: return "\xD0\xA0\xD1\x83\xD1\x81\xD1\x81\xD0\xBA\xD0\xB8\xD0\xB9";  // Русский
    }
    return "English";
}

}  // namespace quelt_core::storage::config
