// Scripted send errors: sendto on this test program's sockets fails as a test says, per port.
#pragma once

#include <cstdint>

namespace voidrun::testing {

// Every send to the loopback port `networkPort` (network byte order) fails with `error` until
// ClearSendFaults(); sends elsewhere go out as usual.
void FailSendsTo(uint16_t networkPort, int error);
// Lets every send go out again.
void ClearSendFaults();

}  // namespace voidrun::testing
