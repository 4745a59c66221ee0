// SDL2_ttf text rendering for the Classic engine, with the rendered runs kept between frames.
#include "platform/text_runs.h"

#include <algorithm>

#include "platform/cache_trim.h"
#include "platform/codepage_1252.h"
#include "platform/font_lookup.h"

namespace voidrun {

// Turns a text and colour into a block of pixels in the back buffer's layout, and keeps both the
// blocks and the text widths for later calls. Find and Measure look in their own map first and do
// the SDL_ttf work only on a miss; one counter stamps the uses in both. If the library or font
// fails to start, font_ stays null and every text comes out empty with width 0.
TextRuns::TextRuns(PixelLayout layout, const std::string& fontFile, std::size_t capacity)
    : layout_(layout), capacity_(std::max<std::size_t>(capacity, 2)) {
    if (TTF_Init() != 0) return;
    ttfStarted_ = true;
    const std::string path = fontFile.empty() ? FindFontFile(kGameFontFamily) : fontFile;
    if (!path.empty()) font_ = TTF_OpenFont(path.c_str(), kFontPixels);
    if (font_ == nullptr) return;
    // Plain one-bit glyphs snapped to whole pixels, as the system's plain text output draws them at
    // this size: every glyph pixel is the text colour, every other one the black background.
    TTF_SetFontHinting(font_, TTF_HINTING_MONO);
    lineHeight_ = TTF_FontHeight(font_);
}

TextRuns::~TextRuns() {
    // The font has to be closed while SDL_ttf is still running, so TTF_Quit comes last.
    if (font_ != nullptr) TTF_CloseFont(font_);
    if (ttfStarted_) TTF_Quit();
}

void TextRuns::SetLayout(PixelLayout layout) {
    if (layout.redShift == layout_.redShift && layout.greenShift == layout_.greenShift &&
        layout.blueShift == layout_.blueShift && layout.opaqueBits == layout_.opaqueBits) {
        return;
    }
    layout_ = layout;
    // Cached pixels are already mapped to the old layout. Widths don't depend on it, so widths_
    // stays. Pointers handed out by Find end here.
    runs_.clear();
}

TextRuns::Run TextRuns::Render(const std::string& text, uint32_t colour) const {
    Run run;
    if (font_ == nullptr) return run;
    const std::string utf8 = PrintableUtf8(text);
    if (utf8.empty()) return run;
    // Red is the low byte: 0x000000FF gives r 255, g 0, b 0.
    const SDL_Color fore{static_cast<Uint8>(colour & 0xFF),
                         static_cast<Uint8>((colour >> 8) & 0xFF),
                         static_cast<Uint8>((colour >> 16) & 0xFF), 0xFF};
    // Solid rendering: an 8-bit image, 0 where the background shows and non-zero in the glyphs.
    SDL_Surface* image = TTF_RenderUTF8_Solid(font_, utf8.c_str(), fore);
    if (image == nullptr) return run;
    if (image->format->BytesPerPixel == 1) {
        const uint32_t glyph = layout_.Map(colour & 0xFFFFFF);
        const uint32_t black = layout_.Map(0);
        run.width = image->w;
        run.height = image->h;
        run.pixels.resize(static_cast<std::size_t>(run.width) * run.height);
        for (int y = 0; y < run.height; ++y) {
            // Surface rows may be padded, so the source steps by pitch while the run is packed
            // tightly.
            const auto* source = static_cast<const uint8_t*>(image->pixels) + y * image->pitch;
            uint32_t* target = run.pixels.data() + static_cast<std::size_t>(y) * run.width;
            for (int x = 0; x < run.width; ++x) target[x] = source[x] != 0 ? glyph : black;
        }
    }
    SDL_FreeSurface(image);
    return run;
}

TextRunPixels TextRuns::Find(const std::string& text, uint32_t colour) {
    // The colour always takes four bytes, so no colour and text pair can share a key with another.
    key_.assign(reinterpret_cast<const char*>(&colour), sizeof colour);
    key_.append(text);
    auto found = runs_.find(key_);
    if (found == runs_.end()) {
        // Trim before inserting: a new run has lastUse 0 until it is stamped below, and would look
        // like the oldest.
        TrimLeastUsed(runs_, capacity_);
        found = runs_.emplace(key_, Render(text, colour)).first;
    }
    Run& run = found->second;
    run.lastUse = ++uses_;
    // Empty runs are cached too, so a text that draws nothing is not rendered again while its
    // entry stays.
    if (run.pixels.empty()) return {};
    // The pixels still belong to the cache; a later miss may trim them away.
    return TextRunPixels{run.pixels.data(), run.width, run.height};
}

float TextRuns::Measure(const std::string& text) {
    // Colour doesn't affect width, so the text alone is the key.
    auto found = widths_.find(text);
    if (found == widths_.end()) {
        float pixels = 0;
        const std::string utf8 = PrintableUtf8(text);
        int w = 0;
        int h = 0;
        if (font_ != nullptr && !utf8.empty() && TTF_SizeUTF8(font_, utf8.c_str(), &w, &h) == 0) {
            pixels = static_cast<float>(w);
        }
        TrimLeastUsed(widths_, capacity_);
        found = widths_.emplace(text, Width{pixels, 0}).first;
    }
    found->second.lastUse = ++uses_;
    return found->second.pixels;
}

}  // namespace voidrun
