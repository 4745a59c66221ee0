// Texts of the accelerated engine, rendered once with SDL2_ttf and kept in a part of a texture.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

namespace voidrun {

// The game's font at 13 pixels, and the texts drawn with it packed in rows into an area of a
// texture that the caller owns. Glyphs are white on transparent; the colour is given at drawing
// time. Texts are Windows-1252; characters below 32 draw nothing. Only the first `maxWidth` x
// `maxHeight` pixels of a text are kept, as no more of it is ever shown.
class TextTextures {
  public:
    // Where a text's glyphs lie in the texture: the smallest box around them, `left` and `top`
    // pixels from the text's own top-left corner; width 0 when it shows nothing.
    struct Run {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        int left = 0;
        int top = 0;
    };
    // Writes `pixels` (ARGB8888, `pitch` bytes a row) into the texture at `area`; false, with
    // SDL_GetError() saying why, when it cannot.
    using Upload = std::function<bool(const SDL_Rect& area, const void* pixels, int pitch)>;

    // Texts go into the area `area` of the texture; `fontFile` empty takes the match for the
    // game's font; without a usable font every text shows nothing.
    TextTextures(SDL_Rect area, int maxWidth, int maxHeight, const std::string& fontFile = {});
    ~TextTextures();
    TextTextures(const TextTextures&) = delete;
    TextTextures& operator=(const TextTextures&) = delete;

    // True when a font was opened.
    bool HasFont() const { return font_ != nullptr; }
    // The place of `text`, rendered and uploaded at its first use. When the area is full every
    // text is dropped and packing starts again. False, with `error` saying why, when the text
    // could not be rendered or uploaded.
    bool Find(const std::string& text, const Upload& upload, Run& run, std::string& error);
    // Forgets every text, e.g. after the texture was made again; they are uploaded as needed.
    void Clear();
    // Number of texts held now.
    std::size_t CachedRuns() const { return runs_.size(); }
    // Bytes of the texts held now, the keys of the table.
    std::size_t CachedKeyBytes() const { return keyBytes_; }

    static constexpr int kFontPixels = 13;

  private:
    // Keeps `run` as the place of `text`.
    void Keep(const std::string& text, const Run& run);
    // A free place of `width` x `height` in the area, or false when none is left.
    bool Place(int width, int height, Run& run);

    bool ttfStarted_ = false;
    TTF_Font* font_ = nullptr;
    SDL_Rect area_;
    int maxWidth_;
    int maxHeight_;
    int rowY_ = 0;  // the current row of texts, relative to the area
    int rowX_ = 0;
    int rowHeight_ = 0;
    std::unordered_map<std::string, Run> runs_;
    std::size_t keyBytes_ = 0;
};

}  // namespace voidrun
