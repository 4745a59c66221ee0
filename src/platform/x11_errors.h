// X errors counted and reported instead of ending the program, as Xlib's own handler would.
#pragma once

namespace voidrun {

// On the X11 video driver, replaces Xlib's error handler (which ends the process) with one that
// writes the error to stderr and counts it; elsewhere it does nothing. Every window calls it
// once the video subsystem has started.
void KeepXErrorsNonFatal();
// Before the video subsystem first starts: loads libX11 for the rest of the process and puts the
// same handler in place, so that the handler SDL restores when its video ends is this one too.
void KeepXErrorsNonFatalFromTheStart();
// X errors counted since KeepXErrorsNonFatal.
unsigned XErrorCount();

}  // namespace voidrun
