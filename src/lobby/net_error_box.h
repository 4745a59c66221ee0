// The message box that tells the player about a failure of the network layer.
#pragma once

#include <string>

#include "base/services.h"
#include "net/net_error.h"

namespace voidrun {

// The box for one failure: its title, text and icon.
struct NetErrorBox {
    std::string title;
    std::string text;
    MessageIcon icon = MessageIcon::None;
};

NetErrorBox BoxFor(const NetError& error);
// Shows BoxFor(error) and waits for OK.
void ShowNetError(MessageBoxes& boxes, const NetError& error);

}  // namespace voidrun
