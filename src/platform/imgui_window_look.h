// The look the program's ImGui windows share: the light style without rounding and the system's
// match for Arial with every character of the Windows-1252 code page.
#pragma once

namespace voidrun {

// Sets the current ImGui context's style and loads its font at `fontPixels` (ImGui's own font
// when no Arial match can be loaded). A window adds its own style touches after this.
void SetUpWindowLook(float fontPixels);

}  // namespace voidrun
