// The accelerated engine on SDL_Renderer: textured quads with SDL_RenderGeometry, cached texts.
#include "platform/accelerated_engine.h"

#include <algorithm>
#include <utility>

namespace voidrun {
namespace {

// The two triangles of a sprite's strip: corners 0 1 2 and 1 2 3.
constexpr std::array<int, 6> kStripIndices{0, 1, 2, 1, 2, 3};

SDL_Color ColourOf(uint32_t argb) {
    return SDL_Color{static_cast<Uint8>((argb >> 16) & 0xFF),
                     static_cast<Uint8>((argb >> 8) & 0xFF), static_cast<Uint8>(argb & 0xFF),
                     static_cast<Uint8>(argb >> 24)};
}

}  // namespace

AcceleratedEngine::AcceleratedEngine(SessionSettings& session, std::string imageFolder,
                                     const std::string& fontFile)
    : session_(session),
      imageFolder_(std::move(imageFolder)),
      texts_(fontFile),
      measure_(PixelLayout{}, fontFile) {}

AcceleratedEngine::~AcceleratedEngine() {
    if (watching_) SDL_DelEventWatch(&AcceleratedEngine::WatchEvents, this);
    texts_.SetRenderer(nullptr);
    DestroyTextures();
    if (ownsRenderer_ && renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
}

int AcceleratedEngine::WatchEvents(void* engine, SDL_Event* event) {
    // The renderer lost its textures (device reset) or its targets: both are made again.
    if (event->type == SDL_RENDER_TARGETS_RESET || event->type == SDL_RENDER_DEVICE_RESET) {
        static_cast<AcceleratedEngine*>(engine)->resetNeeded_ = true;
    }
    return 0;
}

int AcceleratedEngine::InitDirectX(int32_t width, int32_t height, SDL_Window* window,
                                   bool windowed) {
    // The game moves per pass: a display's refresh rate must never hold the passes back.
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    renderer_ = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    if (renderer_ == nullptr) {
        error_ = SDL_GetError();
        return -1;
    }
    ownsRenderer_ = true;
    const int result = Start(width, height);
    if (result != 0) return result;
    if (!windowed) {
        // The desktop keeps its video mode; the logical size scales the field up to fill it.
        SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
        SDL_ShowCursor(SDL_DISABLE);
    }
    return 0;
}

int AcceleratedEngine::InitDirectX(int32_t width, int32_t height, SDL_Renderer* renderer) {
    if (renderer == nullptr) {
        error_ = "no renderer";
        return -1;
    }
    renderer_ = renderer;
    ownsRenderer_ = false;
    return Start(width, height);
}

int AcceleratedEngine::Start(int32_t width, int32_t height) {
    width_ = width;
    height_ = height;
    texts_.SetRenderer(renderer_);
    ApplyDeviceStates();
    if (!watching_) {
        SDL_AddEventWatch(&AcceleratedEngine::WatchEvents, this);
        watching_ = true;
    }
    return 0;
}

void AcceleratedEngine::ApplyDeviceStates() {
    if (renderer_ == nullptr) return;
    SDL_RenderSetLogicalSize(renderer_, width_, height_);
    SDL_RenderSetIntegerScale(renderer_, SDL_FALSE);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    for (SDL_Texture* texture : textures_) {
        if (texture == nullptr) continue;
        // One alpha bit: a keyed-out texel is not drawn, every other is drawn opaque.
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
    }
}

std::string AcceleratedEngine::RendererName() const {
    SDL_RendererInfo info{};
    if (renderer_ == nullptr || SDL_GetRendererInfo(renderer_, &info) != 0 ||
        info.name == nullptr) {
        return {};
    }
    return info.name;
}

bool AcceleratedEngine::LoadTextures() {
    static constexpr std::array<int, kSpriteTextureCount> kSizes{32, 32, 32, 8, 8};
    for (int i = 0; i < kSpriteTextureCount; ++i) {
        const std::string path = imageFolder_ + "/" + kSpriteFiles[i];
        std::string why;
        if (!LoadSpriteImage(path, kSizes[i], kSizes[i], images_[i], why)) {
            error_ = "Cannot load the image " + path + ": " + why;
            return false;
        }
    }
    if (!MakeTextures()) return false;
    ApplyDeviceStates();
    return true;
}

SDL_Texture* AcceleratedEngine::MakeTexture(const SpriteImage& image) {
    SDL_Texture* texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB1555,
                                             SDL_TEXTUREACCESS_STATIC, image.width, image.height);
    if (texture == nullptr) return nullptr;
    if (SDL_UpdateTexture(texture, nullptr, image.pixels.data(),
                          image.width * static_cast<int>(sizeof(uint16_t))) != 0) {
        SDL_DestroyTexture(texture);
        return nullptr;
    }
    return texture;
}

bool AcceleratedEngine::MakeTextures() {
    DestroyTextures();
    for (int i = 0; i < kSpriteTextureCount; ++i) {
        textures_[i] = MakeTexture(images_[i]);
        if (textures_[i] == nullptr) {
            error_ = std::string("Cannot make the texture of ") + kSpriteFiles[i] + ": " +
                     SDL_GetError();
            DestroyTextures();
            return false;
        }
    }
    return true;
}

void AcceleratedEngine::DestroyTextures() {
    batchTexture_ = nullptr;
    batchVertices_.clear();
    batchIndices_.clear();
    for (SDL_Texture*& texture : textures_) {
        if (texture != nullptr) SDL_DestroyTexture(texture);
        texture = nullptr;
    }
}

int AcceleratedEngine::ResetDevice() {
    texts_.Clear();
    if (!MakeTextures()) return -1;
    ApplyDeviceStates();
    return 0;
}

void AcceleratedEngine::CheckDevice() {
    session_.DeviceLost = kFalse;
    if (!resetNeeded_.exchange(false)) return;
    if (ResetDevice() != 0) {
        // Still lost: nothing is drawn, and the next pass tries again.
        resetNeeded_ = true;
        session_.DeviceLost = kTrue;
    }
}

void AcceleratedEngine::Fail(const char* what) {
    if (failure_.empty()) failure_ = std::string(what) + ": " + SDL_GetError();
}

void AcceleratedEngine::BeginFrame() {
    if (renderer_ == nullptr || !failure_.empty()) return;
    batchTexture_ = nullptr;
    batchVertices_.clear();
    batchIndices_.clear();
    if (SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255) != 0 || SDL_RenderClear(renderer_) != 0) {
        Fail("The frame could not be cleared");
    }
}

void AcceleratedEngine::DrawQuad(SpriteTexture texture, const QuadVertices& vertices) {
    SDL_Texture* image = textures_[static_cast<int>(texture)];
    if (renderer_ == nullptr || image == nullptr || !failure_.empty()) return;
    if (image != batchTexture_) {
        Flush();
        batchTexture_ = image;
    }
    const int first = static_cast<int>(batchVertices_.size());
    for (const QuadVertex& v : vertices) {
        batchVertices_.push_back(SDL_Vertex{{v.x, v.y}, ColourOf(v.diffuse), {v.tu, v.tv}});
    }
    for (const int index : kStripIndices) batchIndices_.push_back(first + index);
}

void AcceleratedEngine::Flush() {
    if (batchVertices_.empty()) return;
    if (failure_.empty() &&
        SDL_RenderGeometry(renderer_, batchTexture_, batchVertices_.data(),
                           static_cast<int>(batchVertices_.size()), batchIndices_.data(),
                           static_cast<int>(batchIndices_.size())) != 0) {
        Fail("A sprite could not be drawn");
    }
    batchVertices_.clear();
    batchIndices_.clear();
}

void AcceleratedEngine::DrawTextAt(const std::string& text, int16_t x, int16_t y, uint32_t colour) {
    if (renderer_ == nullptr || !failure_.empty() || text.empty()) return;
    // Texts wholly outside the field are neither rendered nor kept.
    if (x >= width_ || y >= height_ || x + kTextBoxWidth <= 0 || y + kTextBoxHeight <= 0) return;
    TextTextures::Run run;
    std::string why;
    if (!texts_.Find(text, run, why)) {
        if (failure_.empty()) failure_ = "A text could not be drawn: " + why;
        return;
    }
    if (run.texture == nullptr) return;
    Flush();
    // Only the part inside the text's box, 640 x 32 from its top-left corner, is drawn.
    const SDL_Rect source{0, 0, std::min(run.width, kTextBoxWidth),
                          std::min(run.height, kTextBoxHeight)};
    const SDL_Rect target{x, y, source.w, source.h};
    const SDL_Color tint = ColourOf(colour);
    if (SDL_SetTextureColorMod(run.texture, tint.r, tint.g, tint.b) != 0 ||
        SDL_SetTextureAlphaMod(run.texture, tint.a) != 0 ||
        SDL_RenderCopy(renderer_, run.texture, &source, &target) != 0) {
        Fail("A text could not be drawn");
    }
}

void AcceleratedEngine::EndFrame() {
    if (renderer_ == nullptr || !failure_.empty()) return;
    Flush();
    if (!failure_.empty()) return;
    SDL_RenderPresent(renderer_);
}

}  // namespace voidrun
