// The pad set against SDL's virtual controller: pads present at the start, plugged in and pulled
// out later, and catching up when another loop took their events.
#include "platform/sdl_gamepads.h"

#include <gtest/gtest.h>

#include <memory>

#include "virtual_pad.h"

namespace voidrun {
namespace {

using testing::VirtualPad;

// Takes every pending event off the queue as a box's own loop would, and hands none on.
void DropPendingEvents() {
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

// Hands every pending event to `pads`.
void Deliver(SdlGamepads& pads) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) pads.OnSdlEvent(event);
}

TEST(SdlGamepads, APadPresentAtTheStartIsOpenedOnceAndItsHeldButtonsCount) {
    VirtualPad pad;
    ASSERT_TRUE(pad.Ok());
    pad.Rest();
    pad.Button(SDL_CONTROLLER_BUTTON_A, true);
    SDL_PumpEvents();
    SdlGamepads pads;
    ASSERT_EQ(pads.Pads().size(), 1u);
    EXPECT_EQ(pads.Pads()[0].id, pad.Id());
    EXPECT_EQ(pads.Pads()[0].buttons, PadButtonBit(SDL_CONTROLLER_BUTTON_A));
    // SDL's own "added" event for the same pad opens nothing more.
    Deliver(pads);
    EXPECT_EQ(pads.Pads().size(), 1u);
}

TEST(SdlGamepads, RefreshCatchesUpWithPadsWhoseEventsAnotherLoopTook) {
    auto first = std::make_unique<VirtualPad>();
    ASSERT_TRUE(first->Ok());
    first->Rest();
    SdlGamepads pads;
    Deliver(pads);
    ASSERT_EQ(pads.Pads().size(), 1u);

    first->Button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, true);
    first->Axis(SDL_CONTROLLER_AXIS_LEFTX, -20000);
    VirtualPad second;
    ASSERT_TRUE(second.Ok());
    DropPendingEvents();
    pads.Refresh();
    ASSERT_EQ(pads.Pads().size(), 2u);
    EXPECT_EQ(pads.Pads()[0].buttons, PadButtonBit(SDL_CONTROLLER_BUTTON_DPAD_DOWN));
    EXPECT_EQ(pads.Pads()[0].axes[SDL_CONTROLLER_AXIS_LEFTX], -20000);
    EXPECT_EQ(pads.Pads()[1].id, second.Id());

    first->Unplug();
    DropPendingEvents();
    pads.Refresh();
    ASSERT_EQ(pads.Pads().size(), 1u);
    EXPECT_EQ(pads.Pads()[0].id, second.Id());
}

TEST(SdlGamepads, APressLetGoBeforeAnyoneLookedStillCountsOnce) {
    VirtualPad pad;
    ASSERT_TRUE(pad.Ok());
    pad.Rest();
    SdlGamepads pads;
    Deliver(pads);
    pad.Button(SDL_CONTROLLER_BUTTON_B, true);
    SDL_PumpEvents();
    pad.Button(SDL_CONTROLLER_BUTTON_B, false);
    Deliver(pads);
    EXPECT_EQ(pads.HeldOrPressedButtons(), PadButtonBit(SDL_CONTROLLER_BUTTON_B));
    pads.ForgetPresses();
    EXPECT_EQ(pads.HeldOrPressedButtons(), 0u);
}

}  // namespace
}  // namespace voidrun
