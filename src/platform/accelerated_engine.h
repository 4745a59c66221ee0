// The accelerated engine: turned, tinted sprites and glyph-only texts on an SDL renderer.
#pragma once

#include <SDL.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "game/game_state.h"
#include "platform/sprite_images.h"
#include "platform/text_runs.h"
#include "platform/text_textures.h"
#include "render/drawing_operations.h"

namespace voidrun {

// The files of the five sprite images, in the order of SpriteTexture.
constexpr std::array<const char*, kSpriteTextureCount> kSpriteFiles{
    "shield.bmp", "ship.bmp", "ship3.bmp", "bullet2.bmp", "bullet.bmp"};

// Start-up is InitDirectX, then LoadTextures; then each pass CheckDevice and, while DeviceLost()
// stays false, one frame.
class AcceleratedEngine : public DrawingOperations {
  public:
    // Images come from `imageFolder` (the program's folder); `fontFile` empty takes the match
    // for the game's font.
    explicit AcceleratedEngine(std::string imageFolder, const std::string& fontFile = {});
    ~AcceleratedEngine() override;
    AcceleratedEngine(const AcceleratedEngine&) = delete;
    AcceleratedEngine& operator=(const AcceleratedEngine&) = delete;

    // Makes an accelerated renderer without vsync on `window` showing the `width` x `height`
    // field, scaled into the window as PlaceField says: in the window, or (`windowed` false)
    // filling the desktop, without a change of video mode and with the mouse cursor hidden.
    // Returns 0, or -1 with LastError() giving SDL's description.
    int InitDirectX(int32_t width, int32_t height, SDL_Window* window, bool windowed);
    // The same on a renderer made elsewhere, e.g. a software renderer over a surface; the
    // renderer stays the caller's and must outlive the engine.
    int InitDirectX(int32_t width, int32_t height, SDL_Renderer* renderer);
    // Reads the five images from the image folder and makes their textures. False, with
    // LastError() naming the file and the reason, at the first that fails.
    bool LoadTextures();
    // Makes the textures and the text cache again from the images held in memory; returns 0,
    // or -1 with LastError() saying why.
    int ResetDevice();
    // The renderer's fixed states: blending and nearest sampling of every texture. Failures are
    // ignored.
    void ApplyDeviceStates();

    // SDL's name of the renderer, e.g. "opengl"; empty before InitDirectX.
    std::string RendererName() const;
    // The description of the last start-up or reset failure.
    const std::string& LastError() const { return error_; }

    bool IsClassic() const override { return false; }
    void BeginFrame() override;
    void DrawTextAt(const std::string& text, int16_t x, int16_t y, uint32_t colour) override;
    float MeasureText(const std::string& text) override { return measure_.Measure(text); }
    void SetDrawColour(uint32_t) override {}
    void DrawLine(int32_t, int32_t, int32_t, int32_t) override {}
    void DrawEllipse(int32_t, int32_t, int32_t, int32_t) override {}
    void EndFrame() override;
    void DrawQuad(SpriteTexture texture, const QuadVertices& vertices) override;
    void CheckDevice() override;
    bool DeviceLost() const override { return deviceLost_; }
    std::string DrawingFailure() const override { return failure_; }

    static constexpr int kTextBoxWidth = 640;
    static constexpr int kTextBoxHeight = 32;

    // Every sprite image and every text lie in one texture of this size, so that a whole frame
    // goes to the renderer in one submission.
    static constexpr int kAtlasWidth = 1024;
    static constexpr int kAtlasHeight = 1024;

  protected:
    // Makes the empty texture that holds the images and texts; nullptr (SDL_GetError() saying
    // why) when it cannot.
    virtual SDL_Texture* MakeAtlas(int width, int height);

  private:
    static int WatchEvents(void* engine, SDL_Event* event);
    int Start(int32_t width, int32_t height);
    bool MakeTextures();
    void DestroyTextures();
    // Hands the frame's quads so far to the renderer.
    void Flush();
    // Adds the two triangles of four corners, given in strip order.
    void AddQuad(const std::array<SDL_Vertex, 4>& corners);
    // Records the first failure of a frame; the frame loop ends the program with it.
    void Fail(const char* what);

    // Set by CheckDevice while the renderer is lost and could not be got back.
    bool deviceLost_ = false;
    std::string imageFolder_;
    SDL_Renderer* renderer_ = nullptr;
    bool ownsRenderer_ = false;
    bool watching_ = false;
    int32_t width_ = 0;
    int32_t height_ = 0;
    std::atomic<bool> resetNeeded_ = false;
    std::array<SpriteImage, kSpriteTextureCount> images_;
    SDL_Texture* atlas_ = nullptr;
    std::array<SDL_FRect, kSpriteTextureCount> spriteAreas_{};  // texture coordinates, 0 to 1
    TextTextures texts_;
    TextRuns measure_;  // the game window's font, for MeasureText in both engines
    std::string error_;
    std::string failure_;

    // The frame's sprites and texts so far, in drawing order, not yet handed to the renderer.
    std::vector<SDL_Vertex> batchVertices_;
    std::vector<int> batchIndices_;
};

}  // namespace voidrun
