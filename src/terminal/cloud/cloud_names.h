// src/terminal/cloud/cloud_names.h
#pragma once

// Names the cloud hub sends in its JSON replies: the markets of a
// connection summary, the run state of a document and the kind of a
// document's event. All lower case, matched exactly.

#include <array>
#include <cstdint>
#include <string_view>

#include <boost/describe/enum.hpp>

#include "core/codec/reader.h"
#include "core/codec/record.h"

namespace quelt_terminal::cloud {

enum class CloudMarketKind : std::uint8_t { Spot, Futures, Forex, Moex };
BOOST_DESCRIBE_ENUM(CloudMarketKind, Spot, Futures, Forex, Moex)
struct CloudMarketKindRules {
    static constexpr std::array names{std::string_view{"spot"}, std::string_view{"futures"},
                                      std::string_view{"forex"}, std::string_view{"moex"}};
};
CloudMarketKindRules codec_rules(const CloudMarketKind*);

enum class CloudRunState : std::uint8_t { Stopped, Starting, Running, Failed };
BOOST_DESCRIBE_ENUM(CloudRunState, Stopped, Starting, Running, Failed)
struct CloudRunStateRules {
    static constexpr std::array names{std::string_view{"stopped"}, std::string_view{"starting"},
                                      std::string_view{"running"}, std::string_view{"failed"}};
};
CloudRunStateRules codec_rules(const CloudRunState*);

// What happened to a cloud document. The hub adds kinds over time; one
// this terminal does not know is Other, never an error, so a newer hub
// does not make the whole status reply unreadable.
enum class EventKind : std::uint8_t {
    Started,
    Stopped,
    OrderPlaced,
    OrderFailed,
    FinishTriggered,
    SecretsMissing,
    ExchangeError,
    ConfigUpdated,
    Info,
    Warning,
    Other,
};
BOOST_DESCRIBE_ENUM(EventKind, Started, Stopped, OrderPlaced, OrderFailed, FinishTriggered, SecretsMissing,
                    ExchangeError, ConfigUpdated, Info, Warning, Other)
struct EventKindRules {
    static constexpr std::array names{
        std::string_view{"started"},          std::string_view{"stopped"},         std::string_view{"order_placed"},
        std::string_view{"order_failed"},     std::string_view{"finish_triggered"}, std::string_view{"secrets_missing"},
        std::string_view{"exchange_error"},   std::string_view{"config_updated"},  std::string_view{"info"},
        std::string_view{"warning"},          std::string_view{"other"}};
};
EventKindRules codec_rules(const EventKind*);

}  // namespace quelt_terminal::cloud

template <>
struct quelt_core::codec::Codec<quelt_terminal::cloud::EventKind> {
    // A name matches exactly or falls to Other; anything that is not a name
    // is still the wrong kind of value.
    template <Reader R>
    static DecodeResult<void> read(R& r, quelt_terminal::cloud::EventKind& out) {
        auto kind = r.peek_kind();
        if (!kind) return std::unexpected(std::move(kind.error()));
        if (*kind != ValueKind::string) return generic_read(r, out);
        auto name = r.read_string();
        if (!name) return std::unexpected(std::move(name.error()));
        const auto index = enum_info<quelt_terminal::cloud::EventKind>().match(*name);
        out = index ? static_cast<quelt_terminal::cloud::EventKind>(*index) : quelt_terminal::cloud::EventKind::Other;
        return {};
    }
};
