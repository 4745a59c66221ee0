// The SDL library's lifetime for the whole process, and its last error text.
#pragma once

#include <string>

namespace voidrun {

// Ends SDL when the process's platform pieces go. Each window, tone and gamepad reader starts and
// stops the subsystem it needs; this only releases what SDL itself keeps (its hints, its event
// queue, the X connection), so it is destroyed after every other platform piece.
class SdlLibrary {
  public:
    // X errors are kept from ending the process before SDL first starts its video.
    SdlLibrary();
    ~SdlLibrary();
    SdlLibrary(const SdlLibrary&) = delete;
    SdlLibrary& operator=(const SdlLibrary&) = delete;
};

// SDL's description of the last failure in this thread.
std::string LastPlatformError();

}  // namespace voidrun
