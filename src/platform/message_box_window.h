// The program's own modal message box: a small ImGui window with an OK button.
#pragma once

#include <string>

namespace voidrun {

// What ended a box.
enum class BoxEnd {
    Ok,        // OK clicked, Return, Esc, the close box, or a pad's A, B or Start
    Quit,      // the program was asked to end (SIGINT, SIGTERM) while the box was open
    NotShown,  // no window could be made; only stderr has the message
};

// Shows `text` (UTF-8) in a window titled `title` with an OK button, and the critical icon when
// `critical`, centred on the screen, until the user closes it or a quit request comes. Events of
// other windows meanwhile are dropped, as a modal box holds its owner still.
BoxEnd RunMessageBoxWindow(const std::string& title, const std::string& text, bool critical);

}  // namespace voidrun
