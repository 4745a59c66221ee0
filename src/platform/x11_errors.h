// X errors counted and reported instead of ending the program, as Xlib's own handler would.
#pragma once

namespace voidrun {

// On the X11 video driver, replaces Xlib's error handler (which ends the process) with one that
// writes the error to stderr and counts it; elsewhere it does nothing. Every window calls it
// once the video subsystem has started.
void KeepXErrorsNonFatal();
// X errors counted since KeepXErrorsNonFatal.
unsigned XErrorCount();

}  // namespace voidrun
