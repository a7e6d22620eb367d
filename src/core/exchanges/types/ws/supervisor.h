#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include <boost/asio/awaitable.hpp>

#include "core/exchanges/types/ws/reconnect_policy.h"
#include "core/exchanges/types/ws/stream_handles.h"
#include "core/exchanges/types/ws/stream_span.h"
#include "core/exchanges/types/ws/stream_tags.h"
#include "core/util/clock.h"
#include "core/util/runtime.h"
#include "core/util/task.h"

namespace quelt_core::exchanges::types::ws {

// How one connection's life ended: success (the stream is done and the
// supervisor stops) or the display text of its error (the supervisor
// retries). The text is the error's outermost message, without its causes.
using StreamRunResult = std::expected<void, std::string>;

// What a venue supplies for one stream kind. The supervisor holds it for
// the task's life; the run operation gets a reference to it.
template <class T>
struct StreamContext {
    using RunOperation =
        std::function<boost::asio::awaitable<StreamRunResult>(const StreamContext&, StreamHandles<T>)>;

    // "Order book", "User data", ...: the span's stream_type and the body of
    // account notices.
    std::string name;
    // The Exchange display for market streams, account_stream_label for
    // account streams. Asked again on every failure, so a notice shows the
    // proxy of that moment.
    std::function<std::string()> label;
    // Built before every attempt, so the span follows the latest proxy.
    // Unset means no tags.
    std::function<StreamTags()> tags;
    // One connection's whole life: connects, publishes into the slot with
    // publish_stream_value and processes frames until the connection ends.
    RunOperation run;
    // Sounds and notification-log entries when the stream is lost and when
    // it serves again: on for an account's streams, off for market data.
    bool account_notices = false;
    // Set by spawn_supervised_stream; run operations log through it so their
    // lines carry the stream's fields.
    std::shared_ptr<const StreamSpan> span;
};

// What tests change; production code takes the defaults.
struct SupervisorOptions {
    ReconnectPolicy policy{};
    const util::Clock* clock = &util::real_clock();
    util::RandomSource* random = &util::real_random();
};

template <class T>
struct SupervisedStream {
    StreamHandles<T> handles;
    // Dropping or cancelling it ends the stream quietly at its current wait.
    util::TaskHandle task;
};

namespace detail {

// The stream seen without its value type, so the loop is compiled once.
struct SupervisedTarget {
    std::string name;
    std::function<std::string()> label;
    std::function<StreamTags()> tags;
    bool account_notices = false;
    std::shared_ptr<StreamSpan> span;
    // Creates the run of one attempt with the context and a clone of the handles.
    std::function<boost::asio::awaitable<StreamRunResult>()> run_attempt;
    // Adds 1 to attempts under the slot's lock.
    std::function<void()> count_attempt;
    std::function<void()> retire;
    std::function<std::uint64_t(std::function<void()>)> arm_publish_listener;
    std::function<void(std::uint64_t)> disarm_publish_listener;
};

[[nodiscard]] util::TaskHandle spawn_supervisor(util::Strand strand,
                                                std::shared_ptr<SupervisedTarget> target,
                                                SupervisorOptions options);

}  // namespace detail

// Starts one supervised stream on `strand`: staggers the first attempt,
// runs the context's run operation, and after every failure retires the
// slot, wakes the interface, tells the user about a lost account stream and
// tries again after a jittered, growing delay that falls back after a
// connection that held for a minute. It ends when a run succeeds or the
// returned task handle goes. An exception escaping a run counts as a
// failure. The options and the objects they point to must outlive the task.
template <class T>
[[nodiscard]] SupervisedStream<T> spawn_supervised_stream(util::Strand strand,
                                                          StreamContext<T> context,
                                                          StreamHandles<T> handles,
                                                          SupervisorOptions options = {}) {
    auto span = std::make_shared<StreamSpan>(context.name, context.label ? context.label() : "");
    if (context.tags) record_stream_tags(*span, context.tags());
    context.span = span;
    auto shared_context = std::make_shared<const StreamContext<T>>(std::move(context));

    auto target = std::make_shared<detail::SupervisedTarget>();
    target->name = shared_context->name;
    target->label = shared_context->label;
    target->tags = shared_context->tags;
    target->account_notices = shared_context->account_notices;
    target->span = std::move(span);
    target->run_attempt = [shared_context, handles] {
        return shared_context->run(*shared_context, handles);
    };
    target->count_attempt = [handles] {
        handles.slot->under_lock([&] { handles.attempts->fetch_add(1); });
    };
    target->retire = [handles] { retire_stream_slot(handles); };
    target->arm_publish_listener = [slot = handles.slot](std::function<void()> listener) {
        return slot->arm_publish_listener(std::move(listener));
    };
    target->disarm_publish_listener = [slot = handles.slot](std::uint64_t id) {
        slot->disarm_publish_listener(id);
    };
    auto task = detail::spawn_supervisor(std::move(strand), std::move(target), options);
    return SupervisedStream<T>{std::move(handles), std::move(task)};
}

}  // namespace quelt_core::exchanges::types::ws
