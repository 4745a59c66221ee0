// Whether the accelerated (sprite) engine can be used on this display.
#pragma once

namespace voidrun {

// True when an accelerated SDL renderer can be created on this display; false without one,
// e.g. under the dummy video driver, so that headless runs choose the Classic engine.
bool AcceleratedEngineAvailable();

}  // namespace voidrun
