// Glyph-only text textures for the accelerated engine, with the rendered texts kept.
#include "platform/text_textures.h"

#include <algorithm>

#include "platform/cache_trim.h"
#include "platform/codepage_1252.h"
#include "platform/font_lookup.h"

namespace voidrun {
namespace {

constexpr const char* kGameFontFamily = "Verdana";

// `text` without the characters that draw nothing, as UTF-8.
std::string Printable(const std::string& text) {
    std::string shown;
    shown.reserve(text.size());
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 32) shown += c;
    }
    return Cp1252ToUtf8(shown);
}

void Destroy(TextTextures::Run& run) {
    if (run.texture != nullptr) SDL_DestroyTexture(run.texture);
    run.texture = nullptr;
}

}  // namespace

TextTextures::TextTextures(const std::string& fontFile, std::size_t capacity)
    : capacity_(std::max<std::size_t>(capacity, 2)) {
    if (TTF_Init() != 0) return;
    ttfStarted_ = true;
    const std::string path = fontFile.empty() ? FindFontFile(kGameFontFamily) : fontFile;
    if (!path.empty()) font_ = TTF_OpenFont(path.c_str(), kFontPixels);
    // Plain one-bit glyphs snapped to whole pixels, as small screen text is drawn: every glyph
    // pixel takes the text's colour exactly.
    if (font_ != nullptr) TTF_SetFontHinting(font_, TTF_HINTING_MONO);
}

TextTextures::~TextTextures() {
    Clear();
    if (font_ != nullptr) TTF_CloseFont(font_);
    if (ttfStarted_) TTF_Quit();
}

void TextTextures::SetRenderer(SDL_Renderer* renderer) {
    Clear();
    renderer_ = renderer;
}

void TextTextures::Clear() {
    for (auto& entry : runs_) Destroy(entry.second.run);
    runs_.clear();
}

bool TextTextures::Find(const std::string& text, Run& run, std::string& error) {
    run = {};
    if (font_ == nullptr || renderer_ == nullptr) return true;
    auto found = runs_.find(text);
    if (found == runs_.end()) {
        Entry entry;
        const std::string utf8 = Printable(text);
        if (!utf8.empty()) {
            // White glyphs on a keyed-out background: the texture is transparent around them,
            // and the colour of each drawing tints them.
            SDL_Surface* image = TTF_RenderUTF8_Solid(font_, utf8.c_str(), {255, 255, 255, 255});
            if (image == nullptr) {
                error = TTF_GetError();
                return false;
            }
            entry.run.texture = SDL_CreateTextureFromSurface(renderer_, image);
            entry.run.width = image->w;
            entry.run.height = image->h;
            SDL_FreeSurface(image);
            if (entry.run.texture == nullptr) {
                error = SDL_GetError();
                return false;
            }
            SDL_SetTextureBlendMode(entry.run.texture, SDL_BLENDMODE_BLEND);
            SDL_SetTextureScaleMode(entry.run.texture, SDL_ScaleModeNearest);
        }
        TrimLeastUsed(runs_, capacity_, [](Entry& old) { Destroy(old.run); });
        found = runs_.emplace(text, entry).first;
    }
    found->second.lastUse = ++uses_;
    run = found->second.run;
    return true;
}

}  // namespace voidrun
