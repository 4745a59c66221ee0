// The modal message box: the program's own box window when there is a display, always a line on
// stderr.
#pragma once

#include "base/services.h"

namespace voidrun {

class SdlMessageBoxes : public MessageBoxes {
  public:
    void ShowMessage(const std::string& title, const std::string& text, MessageIcon icon) override;
};

}  // namespace voidrun
