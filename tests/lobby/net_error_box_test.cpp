// The boxes that tell the player of the network's failures: every title, text and icon.
#include "lobby/net_error_box.h"

#include <gtest/gtest.h>

#include "scripted_services.h"

namespace voidrun {
namespace {

TEST(NetErrorBox, EachFailureHasItsBox) {
    struct Case {
        NetError error;
        const char* title;
        const char* text;
        MessageIcon icon;
    };
    const Case cases[] = {
        {{NetFailure::NoSocket},
         "Socket Init Error",
         "Unable to open a socket.",
         MessageIcon::Critical},
        {{NetFailure::NoDottedAddress, "host.example"},
         "Unable To Resolve IP",
         "Unable to resolve IP address from host.example.",
         MessageIcon::Critical},
        {{NetFailure::NoDottedAddress, ""},
         "Unable To Resolve IP",
         "Unable to resolve IP address from .",
         MessageIcon::Critical},
        {{NetFailure::PortTaken, {}, 28808},
         "Socket Bind Error",
         "Unable to bind socket on port 28808.  Clear the port, change ports, or reboot!",
         MessageIcon::Critical},
        {{NetFailure::HostSilent},
         "Unable to Connect",
         "Unable to connect to server.  Try again later, or use another server.",
         MessageIcon::Critical},
        {{NetFailure::HostNotFound}, "Voidrun", "Unable to resolve host!", MessageIcon::None},
        {{NetFailure::NoIPv4Address}, "Voidrun", "Couldn't get IP address!", MessageIcon::None},
        {{NetFailure::ServerUnresolved}, "Voidrun", "Error resolving IP", MessageIcon::None},
        {{NetFailure::CouldNotConnect}, "Voidrun", "Could not connect.", MessageIcon::None},
    };
    for (const Case& c : cases) {
        testing::RecordingBoxes boxes;
        ShowNetError(boxes, c.error);
        ASSERT_EQ(boxes.boxes.size(), 1u) << c.text;
        EXPECT_EQ(boxes.boxes[0].title, c.title);
        EXPECT_EQ(boxes.boxes[0].text, c.text);
        EXPECT_EQ(boxes.boxes[0].icon, c.icon) << c.text;
    }
}

}  // namespace
}  // namespace voidrun
