// Glyph-only texts for the accelerated engine, packed in rows into a texture and kept there.
#include "platform/text_textures.h"

#include <algorithm>
#include <vector>

#include "platform/codepage_1252.h"
#include "platform/font_lookup.h"

namespace voidrun {
namespace {

// However texts come and go (chat lines, changing numbers), the table stays bounded.
constexpr std::size_t kMaxRuns = 4096;

}  // namespace

TextTextures::TextTextures(SDL_Rect area, int maxWidth, int maxHeight, const std::string& fontFile)
    : area_(area), maxWidth_(maxWidth), maxHeight_(maxHeight) {
    if (TTF_Init() != 0) return;
    ttfStarted_ = true;
    const std::string path = fontFile.empty() ? FindFontFile(kGameFontFamily) : fontFile;
    if (!path.empty()) font_ = TTF_OpenFont(path.c_str(), kFontPixels);
    // Plain one-bit glyphs snapped to whole pixels, as small screen text is drawn: every glyph
    // pixel takes the text's colour exactly.
    if (font_ != nullptr) TTF_SetFontHinting(font_, TTF_HINTING_MONO);
}

TextTextures::~TextTextures() {
    if (font_ != nullptr) TTF_CloseFont(font_);
    if (ttfStarted_) TTF_Quit();
}

void TextTextures::Clear() {
    runs_.clear();
    rowY_ = 0;
    rowX_ = 0;
    rowHeight_ = 0;
}

bool TextTextures::Place(int width, int height, Run& run) {
    if (rowX_ + width > area_.w) {  // next row
        rowY_ += rowHeight_ + 1;
        rowX_ = 0;
        rowHeight_ = 0;
    }
    if (rowY_ + height > area_.h || width > area_.w) return false;
    run.x = area_.x + rowX_;
    run.y = area_.y + rowY_;
    run.width = width;
    run.height = height;
    rowX_ += width + 1;  // a transparent column between texts
    rowHeight_ = std::max(rowHeight_, height);
    return true;
}

bool TextTextures::Find(const std::string& text, const Upload& upload, Run& run,
                        std::string& error) {
    run = {};
    if (font_ == nullptr) return true;
    if (const auto found = runs_.find(text); found != runs_.end()) {
        run = found->second;
        return true;
    }
    if (runs_.size() >= kMaxRuns) Clear();
    const std::string utf8 = PrintableUtf8(text);
    if (!utf8.empty()) {
        // Solid rendering: an 8-bit image, 0 where the background shows.
        SDL_Surface* image = TTF_RenderUTF8_Solid(font_, utf8.c_str(), {255, 255, 255, 255});
        if (image == nullptr) {
            error = TTF_GetError();
            return false;
        }
        // Only the part inside the text's box, and of that only the box around the glyphs:
        // the empty cells around them (trailing spaces, the line's leading) draw nothing.
        const int shownWidth = std::min(image->w, maxWidth_);
        const int shownHeight = std::min(image->h, maxHeight_);
        int left = shownWidth, right = 0, top = shownHeight, bottom = 0;
        auto glyphAt = [image](int x, int y) {
            return image->format->BytesPerPixel == 1 &&
                   static_cast<const uint8_t*>(image->pixels)[y * image->pitch + x] != 0;
        };
        for (int y = 0; y < shownHeight; ++y) {
            for (int x = 0; x < shownWidth; ++x) {
                if (!glyphAt(x, y)) continue;
                left = std::min(left, x);
                right = std::max(right, x + 1);
                top = std::min(top, y);
                bottom = std::max(bottom, y + 1);
            }
        }
        if (right <= left) {  // nothing but spaces
            SDL_FreeSurface(image);
            runs_.emplace(text, run);
            return true;
        }
        const int width = right - left;
        const int height = bottom - top;
        std::vector<uint32_t> pixels(static_cast<std::size_t>(width) * height);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                pixels[static_cast<std::size_t>(y) * width + x] =
                    glyphAt(left + x, top + y) ? 0xFFFFFFFFu : 0u;
            }
        }
        SDL_FreeSurface(image);
        if (!Place(width, height, run)) {
            Clear();  // full: start again with the texts of the frames to come
            if (!Place(width, height, run)) return true;
        }
        run.left = left;
        run.top = top;
        const SDL_Rect area{run.x, run.y, width, height};
        if (!upload(area, pixels.data(), width * 4)) {
            error = SDL_GetError();
            run = {};
            return false;
        }
    }
    runs_.emplace(text, run);
    return true;
}

}  // namespace voidrun
