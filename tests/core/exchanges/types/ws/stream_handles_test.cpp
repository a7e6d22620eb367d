#include "core/exchanges/types/ws/stream_handles.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "core/util/data_changed.h"

namespace {

using namespace quelt_core::exchanges::types::ws;

TEST(StreamHandles, FreshHandlesAskTheFirstReaderToLook) {
    const auto handles = new_stream_handles<int>();
    EXPECT_TRUE(handles.state_changed->load());
    EXPECT_EQ(handles.attempts->load(), 0u);
    EXPECT_FALSE(handles.data_changed->load());
    EXPECT_EQ(handles.slot->tag(), SlotTag::Empty);
    EXPECT_EQ(handles.slot->snapshot().value(), nullptr);
}

struct RetireCase {
    std::string_view name;
    std::optional<int> published;
    bool retired_before;
    SlotTag tag_after;
};

const RetireCase retire_cases[] = {
    {"empty_stays_empty", std::nullopt, false, SlotTag::Empty},
    {"live_becomes_retired", 7, false, SlotTag::Retired},
    {"retired_stays_retired", 7, true, SlotTag::Retired},
};

class RetireStreamSlot : public ::testing::TestWithParam<RetireCase> {};

TEST_P(RetireStreamSlot, KeepsValueAndRaisesBothFlagsWithAWake) {
    const auto& c = GetParam();
    auto handles = new_stream_handles<int>();
    if (c.published) publish_stream_value(handles, *c.published);
    if (c.retired_before) retire_stream_slot(handles);
    handles.state_changed->store(false);
    handles.data_changed->store(false);
    std::ignore = quelt_core::util::data_changed_signal().take();

    retire_stream_slot(handles);

    const auto state = handles.slot->snapshot();
    EXPECT_EQ(state.tag(), c.tag_after);
    if (c.published) {
        ASSERT_NE(state.value(), nullptr);
        EXPECT_EQ(*state.value(), *c.published);
    }
    EXPECT_TRUE(handles.state_changed->load());
    EXPECT_TRUE(handles.data_changed->load());
    EXPECT_TRUE(quelt_core::util::data_changed_signal().take());
}

INSTANTIATE_TEST_SUITE_P(Ws, RetireStreamSlot, ::testing::ValuesIn(retire_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StreamHandles, PublishMakesLiveRaisesFlagsAndRunsAnArmedListenerOnce) {
    auto handles = new_stream_handles<std::string>();
    handles.state_changed->store(false);
    int heard = 0;
    handles.slot->arm_publish_listener([&] { ++heard; });

    publish_stream_value(handles, std::string("book"));
    EXPECT_EQ(handles.slot->tag(), SlotTag::Live);
    EXPECT_TRUE(handles.state_changed->load());
    EXPECT_TRUE(handles.data_changed->load());
    EXPECT_EQ(heard, 1);

    EXPECT_TRUE(change_stream_value(handles, [](std::string& v) { v += "+"; }));
    publish_stream_value(handles, std::string("again"));
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(*handles.slot->snapshot().value(), "again");
}

TEST(StreamHandles, DisarmOnlyDropsItsOwnListener) {
    auto handles = new_stream_handles<int>();
    int first = 0, second = 0;
    const auto old_id = handles.slot->arm_publish_listener([&] { ++first; });
    handles.slot->arm_publish_listener([&] { ++second; });
    handles.slot->disarm_publish_listener(old_id);
    publish_stream_value(handles, 1);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);

    const auto id = handles.slot->arm_publish_listener([&] { ++first; });
    handles.slot->disarm_publish_listener(id);
    publish_stream_value(handles, 2);
    EXPECT_EQ(first, 0);
}

TEST(StreamHandles, ChangeInPlaceNeedsAValue) {
    auto handles = new_stream_handles<int>();
    EXPECT_FALSE(change_stream_value(handles, [](int& v) { ++v; }));
    EXPECT_FALSE(handles.data_changed->load());
    publish_stream_value(handles, 1);
    handles.data_changed->store(false);
    EXPECT_TRUE(change_stream_value(handles, [](int& v) { ++v; }));
    EXPECT_TRUE(handles.data_changed->load());
    EXPECT_EQ(*handles.slot->snapshot().value(), 2);
}

}  // namespace
