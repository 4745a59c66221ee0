// Without a display (the dummy video driver) no accelerated renderer exists: Classic is chosen.
#include "platform/accelerated_engine_check.h"

#include <gtest/gtest.h>

namespace voidrun {
namespace {

TEST(AcceleratedEngineCheck, HeadlessDisplayHasNone) {
    EXPECT_FALSE(AcceleratedEngineAvailable());
    // The check leaves SDL as it found it: a second look gives the same answer.
    EXPECT_FALSE(AcceleratedEngineAvailable());
}

}  // namespace
}  // namespace voidrun
