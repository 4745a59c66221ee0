// Texts of the accelerated engine, rendered once with SDL2_ttf into textures kept between frames.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <string>
#include <unordered_map>

namespace voidrun {

// The game's font at 13 pixels and a bounded cache of white-glyph textures, one per text; the
// colour is given at drawing time. Texts are Windows-1252; characters below 32 draw nothing.
class TextTextures {
  public:
    // Opens `fontFile` (fontconfig's match for the game's font when empty); without a usable
    // font every text draws nothing.
    explicit TextTextures(const std::string& fontFile = {}, std::size_t capacity = 512);
    ~TextTextures();
    TextTextures(const TextTextures&) = delete;
    TextTextures& operator=(const TextTextures&) = delete;

    struct Run {
        SDL_Texture* texture = nullptr;  // nullptr when the text shows nothing
        int width = 0;
        int height = 0;
    };

    // True when a font was opened.
    bool HasFont() const { return font_ != nullptr; }
    // Textures are made for `renderer` from now on; those made before are destroyed.
    void SetRenderer(SDL_Renderer* renderer);
    // The texture of `text`, made at its first use. False, with `error` saying why, when the
    // text could not be rendered or uploaded.
    bool Find(const std::string& text, Run& run, std::string& error);
    // Destroys every texture, e.g. after the renderer lost them; they are made again as needed.
    void Clear();
    // Number of texts held now (at most the capacity).
    std::size_t CachedRuns() const { return runs_.size(); }

    static constexpr int kFontPixels = 13;

  private:
    struct Entry {
        Run run;
        uint64_t lastUse = 0;
    };

    bool ttfStarted_ = false;
    TTF_Font* font_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    std::size_t capacity_;
    uint64_t uses_ = 0;
    std::unordered_map<std::string, Entry> runs_;
};

}  // namespace voidrun
