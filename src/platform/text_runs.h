// Texts rendered once with SDL2_ttf in the game window's font and kept for the frames that follow.
#pragma once

#include <SDL_ttf.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "render/classic_back_buffer.h"

namespace voidrun {

// The game window's font at 13 pixels (9.75 points at 96 dpi) and a bounded cache of the texts
// drawn with it. Texts are Windows-1252; characters below 32 draw nothing and take no width.
class TextRuns {
  public:
    // Opens `fontFile` (fontconfig's match for the game's font when empty); without a usable
    // font every text draws nothing and measures 0.
    explicit TextRuns(PixelLayout layout, const std::string& fontFile = {},
                      std::size_t capacity = 1024);
    ~TextRuns();
    TextRuns(const TextRuns&) = delete;
    TextRuns& operator=(const TextRuns&) = delete;

    // True when a font was opened.
    bool HasFont() const { return font_ != nullptr; }
    // Height of every run: the font's cell height in pixels, 0 without a font.
    int LineHeight() const { return lineHeight_; }
    // Switches to another pixel layout, dropping the runs rendered for the old one.
    void SetLayout(PixelLayout layout);
    // The run of `text` in `colour` (Classic 0x00BBGGRR) on black, rendered at its first use;
    // an empty run (no pixels) when nothing of it is drawn.
    TextRunPixels Find(const std::string& text, uint32_t colour);
    // Width of `text` in pixels.
    float Measure(const std::string& text);
    // Number of runs held now (at most the capacity).
    std::size_t CachedRuns() const { return runs_.size(); }

    static constexpr int kFontPixels = 13;

  private:
    struct Run {
        std::vector<uint32_t> pixels;
        int width = 0;
        int height = 0;
        uint64_t lastUse = 0;
    };
    struct Width {
        float pixels = 0;
        uint64_t lastUse = 0;
    };

    Run Render(const std::string& text, uint32_t colour) const;

    bool ttfStarted_ = false;
    TTF_Font* font_ = nullptr;
    int lineHeight_ = 0;
    PixelLayout layout_;
    std::size_t capacity_;
    uint64_t uses_ = 0;
    std::string key_;  // scratch: colour bytes + text, reused so a lookup allocates nothing
    std::unordered_map<std::string, Run> runs_;
    std::unordered_map<std::string, Width> widths_;
};

}  // namespace voidrun
