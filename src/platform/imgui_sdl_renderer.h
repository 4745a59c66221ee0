// Draws Dear ImGui's draw lists with an SDL_Renderer: font texture, clip rects, triangles.
#pragma once

#include <SDL.h>

struct ImDrawData;

namespace voidrun {

// The renderer side of ImGui on SDL (the SDL2 platform side comes with the library). It needs the
// current ImGui context to hold the fonts when it is created.
class ImGuiSdlRenderer {
  public:
    explicit ImGuiSdlRenderer(SDL_Renderer* renderer);
    ~ImGuiSdlRenderer();
    ImGuiSdlRenderer(const ImGuiSdlRenderer&) = delete;
    ImGuiSdlRenderer& operator=(const ImGuiSdlRenderer&) = delete;

    // Builds the font atlas of the current context into a texture; false when SDL refused it.
    bool CreateFontTexture();
    // Draws one frame's lists into the renderer's target; the caller clears and presents.
    void Render(const ImDrawData* data);

  private:
    SDL_Renderer* renderer_;
    SDL_Texture* fontTexture_ = nullptr;
};

}  // namespace voidrun
