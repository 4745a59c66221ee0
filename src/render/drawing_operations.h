// The drawing operations that every drawing step calls, whichever engine draws.
#pragma once

#include <cstdint>
#include <string>

#include "render/sprite_quad.h"

namespace voidrun {

// Colours are in the form of the engine in use: Classic 0x00BBGGRR, DirectX 0xAARRGGBB.
class DrawingOperations {
  public:
    virtual ~DrawingOperations() = default;
    // True for the Classic engine (vector shapes), false for the sprite engine.
    virtual bool IsClassic() const = 0;
    // Clears the frame to black.
    virtual void BeginFrame() = 0;
    // Writes `text` (8-bit, Windows-1252) with its top-left corner at (x, y).
    virtual void DrawTextAt(const std::string& text, int16_t x, int16_t y, uint32_t colour) = 0;
    // Width of `text` in pixels in the game window's font.
    virtual float MeasureText(const std::string& text) = 0;
    // Sets the colour of the lines and ellipses that follow.
    virtual void SetDrawColour(uint32_t colour) = 0;
    // Line from (x1, y1) to (x2, y2): the first point is painted, the last is not.
    virtual void DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2) = 0;
    // Outline of the ellipse in the box; left/top edges included, right/bottom excluded.
    virtual void DrawEllipse(int32_t left, int32_t top, int32_t right, int32_t bottom) = 0;
    // Shows the finished frame in the window.
    virtual void EndFrame() = 0;

    // The sprite engine's own operations; the Classic engine has none of them.

    // Draws the two triangles of `vertices` with `texture`, tinted by the vertices' colour.
    virtual void DrawQuad(SpriteTexture /*texture*/, const QuadVertices& /*vertices*/) {}
    // Once a pass, before drawing: notices a lost renderer and tries to get it back, which sets
    // or clears DeviceLost.
    virtual void CheckDevice() {}
    // True while the renderer is lost and has not been got back: nothing is drawn or shown.
    virtual bool DeviceLost() const { return false; }
    // Why drawing failed, once a frame could not be drawn; empty while all is well.
    virtual std::string DrawingFailure() const { return {}; }
};

}  // namespace voidrun
