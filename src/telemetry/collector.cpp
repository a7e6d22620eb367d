// src/telemetry/collector.cpp
#include "telemetry/collector.h"

#include <openssl/evp.h>

#include <array>
#include <utility>

#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>
#include <fmt/format.h>

#include "core/util/log.h"
#include "exchange_core/http_client.h"
#include "platform/system.h"

namespace telemetry {
namespace {

namespace json = boost::json;
using exchange_core::HttpTransportError;

const quelt_core::util::log::Logger& telemetry_log() {
    static const auto& lg = quelt_core::util::log::logger("telemetry");
    return lg;
}

#ifdef _WIN32
constexpr std::string_view reported_os = "windows";
#else
constexpr std::string_view reported_os = "linux";
#endif

json::object event_json(const TelemetryEvent& event) {
    json::object out;
    out["ts"] = format_event_time(event.ts);
    out["level"] = level_name(event.level);
    out["target"] = event.target;
    out["message"] = event.message;
    if (event.file) out["file"] = *event.file;
    if (event.line) out["line"] = *event.line;
    if (!event.fields.empty()) {
        json::object fields;
        for (const auto& [name, value] : event.fields) fields[name] = value;
        out["fields"] = std::move(fields);
    }
    if (event.backtrace) out["backtrace"] = *event.backtrace;
    return out;
}

bool is_client_rejection(std::uint16_t status) { return status >= 400 && status <= 499 && status != 429; }

// Whether the attempt never got an answer, so the next route may.
bool is_no_answer(const HttpTransportError& error) { return error.kind != HttpTransportError::Kind::Builder; }

// The fresh client of one attempt; none when it cannot be built.
std::optional<std::shared_ptr<const exchange_core::HttpClient>> attempt_client(
    const std::optional<exchange_core::ProxyEndpoint>& route) {
    exchange_core::HttpClientOptions options;
    options.connect_limit = attempt_connect_limit;
    options.total_limit = attempt_total_limit;
    std::optional<exchange_core::HttpProxy> proxy;
    if (route) {
        auto made = exchange_core::make_http_proxy(*route);
        if (!made) return std::nullopt;
        proxy = std::move(*made);
    }
    auto client = exchange_core::HttpClient::create(std::move(options), std::move(proxy));
    if (!client) return std::nullopt;
    return std::move(*client);
}

}  // namespace

std::string install_id_for(std::string_view machine_id) {
    const auto input = std::string(install_id_prefix) + std::string(machine_id);
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_Digest(input.data(), input.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1) length = 0;
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) hex += fmt::format("{:02x}", digest[i]);
    return hex;
}

const std::string& telemetry_install_id() {
    static const std::string id = [] {
        const auto machine = quelt_platform::machine_id();
        return install_id_for(machine ? *machine : std::string("unknown"));
    }();
    return id;
}

std::string telemetry_batch_json(std::string_view install_id, std::string_view app_version,
                                 std::span<const TelemetryEvent> batch) {
    json::object body;
    body["install_id"] = install_id;
    body["app_version"] = app_version;
    body["os"] = reported_os;
    json::array events;
    events.reserve(batch.size());
    for (const auto& event : batch) events.push_back(event_json(event));
    body["events"] = std::move(events);
    return json::serialize(body);
}

boost::asio::awaitable<DeliveryOutcome> deliver_batch(std::shared_ptr<exchange_core::ProxyProvider> provider,
                                                      CollectorSettings settings, std::string install_id,
                                                      std::vector<TelemetryEvent> batch) {
    const auto body = telemetry_batch_json(install_id, settings.app_version, batch);
    const auto routes = provider->candidate_proxy_endpoints();
    for (const auto& route : routes) {
        auto client = attempt_client(route);
        if (!client) co_return DeliveryOutcome::kept;
        exchange_core::HttpRequest request;
        request.method = exchange_core::HttpMethod::Post;
        request.url = settings.url;
        request.headers = {{"Content-Type", "application/json"}};
        request.body = body;
        auto sending = (*client)->send(std::move(request));
        auto answer = co_await std::move(sending);
        if (!answer) {
            if (is_no_answer(answer.error())) continue;
            co_return DeliveryOutcome::kept;
        }
        const auto status = answer->status;
        if (status >= 200 && status <= 299) {
            if (route) provider->mark_proxy_failed();
            co_return DeliveryOutcome::done;
        }
        if (is_client_rejection(status)) {
            const auto status_text = fmt::format("{} {}", status, exchange_core::http_reason_phrase(status));
            telemetry_log().warn("ingest rejected batch, dropping", {{"status", status_text}});
            co_return DeliveryOutcome::done;
        }
    }
    provider->mark_proxy_failed();
    co_return DeliveryOutcome::kept;
}

DeliverBatch deliver_to_collector(std::shared_ptr<exchange_core::ProxyProvider> provider, CollectorSettings settings) {
    return [provider = std::move(provider), settings = std::move(settings)](std::span<const TelemetryEvent> batch) {
        return deliver_batch(provider, settings, telemetry_install_id(),
                             std::vector<TelemetryEvent>(batch.begin(), batch.end()));
    };
}

}  // namespace telemetry
