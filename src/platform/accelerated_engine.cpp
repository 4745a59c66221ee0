// The accelerated engine on SDL_Renderer: textured quads with SDL_RenderGeometry, cached texts.
#include "platform/accelerated_engine.h"

#include <algorithm>
#include <utility>

#include "platform/x11_errors.h"
#include "render/field_placement.h"

namespace voidrun {
namespace {

// The tallest image is 32 texels, so two transparent rows lie between the images and the first
// text.
constexpr int kSpriteRowHeight = 34;  // texts are kept below the images

// The two triangles of a sprite's strip: corners 0 1 2 and 1 2 3.
constexpr std::array<int, 6> kStripIndices{0, 1, 2, 1, 2, 3};

// The images' sizes, and their places side by side along the top of the texture with two
// transparent texels between them, so that nearest sampling never reaches a neighbour.
constexpr std::array<int, kSpriteTextureCount> kSpriteSizes{32, 32, 32, 8, 8};
// Each column is the one before plus that image's size plus 2: 0 + 32 + 2 = 34, then 68, 102 and
// 102 + 8 + 2 = 112. A changed size moves every column after it.
constexpr std::array<int, kSpriteTextureCount> kSpriteColumns{0, 34, 68, 102, 112};

// Splits 0xAARRGGBB into SDL's separate channels: 0x80FF4000 gives red 255, green 64, blue 0,
// alpha 128.
SDL_Color ColourOf(uint32_t argb) {
    return SDL_Color{static_cast<Uint8>((argb >> 16) & 0xFF),
                     static_cast<Uint8>((argb >> 8) & 0xFF), static_cast<Uint8>(argb & 0xFF),
                     static_cast<Uint8>(argb >> 24)};
}

}  // namespace

AcceleratedEngine::AcceleratedEngine(std::string imageFolder, const std::string& fontFile)
    : imageFolder_(std::move(imageFolder)),
      texts_(SDL_Rect{0, kSpriteRowHeight, kAtlasWidth, kAtlasHeight - kSpriteRowHeight},
             kTextBoxWidth, kTextBoxHeight, fontFile),
      measure_(PixelLayout{}, fontFile) {}

// The order matters: the watch goes first because SDL holds `this`, and the texture goes before
// its renderer, since destroying a renderer frees its textures too. A renderer that was passed in
// is left to its owner.
AcceleratedEngine::~AcceleratedEngine() {
    if (watching_) SDL_DelEventWatch(&AcceleratedEngine::WatchEvents, this);
    DestroyTextures();
    if (ownsRenderer_ && renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
}

// SDL may call this from whichever thread adds the event, so it only raises a flag; CheckDevice
// does the rebuilding in the game's own pass.
int AcceleratedEngine::WatchEvents(void* engine, SDL_Event* event) {
    // The renderer lost its textures (device reset) or its targets: both are made again.
    if (event->type == SDL_RENDER_TARGETS_RESET || event->type == SDL_RENDER_DEVICE_RESET) {
        static_cast<AcceleratedEngine*>(engine)->resetNeeded_ = true;
    }
    // SDL ignores the result of an event watch.
    return 0;
}

int AcceleratedEngine::InitDirectX(int32_t width, int32_t height, SDL_Window* window,
                                   bool windowed) {
    // The game moves per pass: a display's refresh rate must never hold the passes back.
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    // Must come before the renderer is made: Xlib's default error handler ends the process.
    KeepXErrorsNonFatal();
    const unsigned errorsBefore = XErrorCount();
    renderer_ = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    if (renderer_ == nullptr) {
        error_ = SDL_GetError();
        return -1;
    }
    // SDL can hand back a renderer although the X server reported an error on the way, so a moved
    // error count is treated as a failure too. The renderer is destroyed here because
    // ownsRenderer_ is not yet set and the destructor would leave it.
    if (XErrorCount() != errorsBefore) {
        error_ = "the X server refused the renderer's OpenGL context";
        SDL_DestroyRenderer(renderer_);
        renderer_ = nullptr;
        return -1;
    }
    ownsRenderer_ = true;
    const int result = Start(width, height);
    if (result != 0) return result;
    if (!windowed) {
        // The desktop keeps its video mode; the field is scaled up to fill it (BeginFrame).
        SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
        SDL_ShowCursor(SDL_DISABLE);
    }
    return 0;
}

// Draws through a renderer that the caller owns. It must outlive this engine, whose destructor
// still destroys a texture made on it.
int AcceleratedEngine::InitDirectX(int32_t width, int32_t height, SDL_Renderer* renderer) {
    if (renderer == nullptr) {
        error_ = "no renderer";
        return -1;
    }
    renderer_ = renderer;
    ownsRenderer_ = false;
    return Start(width, height);
}

// The part both InitDirectX calls share. The size is stored before ApplyDeviceStates reads it, and
// watching_ keeps a repeated start from registering a second watch, of which the destructor would
// remove only one.
int AcceleratedEngine::Start(int32_t width, int32_t height) {
    width_ = width;
    height_ = height;
    texts_.Clear();
    ApplyDeviceStates();
    if (!watching_) {
        SDL_AddEventWatch(&AcceleratedEngine::WatchEvents, this);
        watching_ = true;
    }
    return 0;
}

void AcceleratedEngine::ApplyDeviceStates() {
    if (renderer_ == nullptr) return;
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    if (atlas_ != nullptr) {
        // Images have one alpha bit: a keyed-out texel is not drawn, every other is drawn opaque.
        SDL_SetTextureBlendMode(atlas_, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(atlas_, SDL_ScaleModeNearest);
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

// The decoded images stay in images_, so that ResetDevice can fill a new texture without reading
// the files again.
bool AcceleratedEngine::LoadTextures() {
    for (int i = 0; i < kSpriteTextureCount; ++i) {
        const std::string path = imageFolder_ + "/" + kSpriteFiles[i];
        std::string why;
        if (!LoadSpriteImage(path, kSpriteSizes[i], kSpriteSizes[i], images_[i], why)) {
            error_ = "Cannot load the image " + path + ": " + why;
            return false;
        }
    }
    if (!MakeTextures()) return false;
    ApplyDeviceStates();
    return true;
}

// The caller owns the result; null means failure, with the reason left in SDL_GetError.
SDL_Texture* AcceleratedEngine::MakeAtlas(int width, int height) {
    SDL_Texture* texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                             SDL_TEXTUREACCESS_STATIC, width, height);
    if (texture == nullptr) return nullptr;
    // Transparent wherever nothing is put.
    const std::vector<uint32_t> clear(static_cast<std::size_t>(width) * height, 0);
    if (SDL_UpdateTexture(texture, nullptr, clear.data(), width * 4) != 0) {
        SDL_DestroyTexture(texture);
        return nullptr;
    }
    return texture;
}

// Builds the one texture that images and texts share, so a whole batch can be drawn with a single
// call. On failure no half-filled texture remains.
bool AcceleratedEngine::MakeTextures() {
    DestroyTextures();
    atlas_ = MakeAtlas(kAtlasWidth, kAtlasHeight);
    if (atlas_ == nullptr) {
        error_ = std::string("Cannot make the texture of the images: ") + SDL_GetError();
        return false;
    }
    for (int i = 0; i < kSpriteTextureCount; ++i) {
        const SpriteImage& image = images_[i];
        // The 16-bit image widened to the texture's 32 bits: the same colours, alpha 0 or 255.
        std::vector<uint32_t> pixels(image.pixels.size());
        for (std::size_t k = 0; k < pixels.size(); ++k) {
            const uint32_t p = image.pixels[k];
            // Repeating the top three bits at the bottom makes the range full: 31 becomes 248 | 7
            // = 255, 16 becomes 128 | 4 = 132, and 0 stays 0.
            auto widen = [](uint32_t five) { return (five << 3) | (five >> 2); };
            // Bit 15 is the alpha bit, then five bits each of red, green and blue: 0xFC00 becomes
            // 0xFFFF0000, opaque red.
            pixels[k] = (p & 0x8000 ? 0xFF000000u : 0u) | widen((p >> 10) & 0x1F) << 16 |
                        widen((p >> 5) & 0x1F) << 8 | widen(p & 0x1F);
        }
        const SDL_Rect area{kSpriteColumns[i], 0, image.width, image.height};
        if (SDL_UpdateTexture(atlas_, &area, pixels.data(), image.width * 4) != 0) {
            error_ = std::string("Cannot make the texture of ") + kSpriteFiles[i] + ": " +
                     SDL_GetError();
            DestroyTextures();
            return false;
        }
        // Kept as fractions of the texture, the unit SDL_RenderGeometry expects.
        spriteAreas_[i] = SDL_FRect{
            static_cast<float>(area.x) / kAtlasWidth, static_cast<float>(area.y) / kAtlasHeight,
            static_cast<float>(area.w) / kAtlasWidth, static_cast<float>(area.h) / kAtlasHeight};
    }
    return true;
}

// Waiting quads go too, as their coordinates refer to the texture being destroyed. Calling it with
// no texture does no harm.
void AcceleratedEngine::DestroyTextures() {
    batchVertices_.clear();
    batchIndices_.clear();
    if (atlas_ != nullptr) SDL_DestroyTexture(atlas_);
    atlas_ = nullptr;
}

// The cached texts had their pixels in the old texture, so they are forgotten and rendered anew
// when next drawn.
int AcceleratedEngine::ResetDevice() {
    texts_.Clear();
    if (!MakeTextures()) return -1;
    ApplyDeviceStates();
    return 0;
}

void AcceleratedEngine::CheckDevice() {
    deviceLost_ = false;
    if (!resetNeeded_.exchange(false)) return;
    if (ResetDevice() != 0) {
        // Still lost: nothing is drawn, and the next pass tries again.
        resetNeeded_ = true;
        deviceLost_ = true;
    }
}

// Keeps the first failure only. Once it is set, BeginFrame, the draw calls and EndFrame do
// nothing.
void AcceleratedEngine::Fail(const char* what) {
    if (failure_.empty()) failure_ = std::string(what) + ": " + SDL_GetError();
}

void AcceleratedEngine::BeginFrame() {
    if (renderer_ == nullptr || !failure_.empty()) return;
    batchVertices_.clear();
    batchIndices_.clear();
    int outputWidth = width_;
    int outputHeight = height_;
    SDL_GetRendererOutputSize(renderer_, &outputWidth, &outputHeight);
    const FieldPlacement placement = PlaceField(outputWidth, outputHeight, width_, height_);
    // The clear covers the whole window; the edge lines are drawn in its pixels, then the field's
    // own coordinates are mapped into its place.
    SDL_RenderSetScale(renderer_, 1, 1);
    SDL_RenderSetViewport(renderer_, nullptr);
    if (SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255) != 0 || SDL_RenderClear(renderer_) != 0) {
        Fail("The frame could not be cleared");
        return;
    }
    if (!placement.edges.empty()) {
        std::vector<SDL_Rect> lines;
        for (const PixelBox& line : placement.edges) {
            lines.push_back({line.x, line.y, line.width, line.height});
        }
        SDL_SetRenderDrawColor(renderer_, (kFieldEdgeRgb >> 16) & 0xFF, (kFieldEdgeRgb >> 8) & 0xFF,
                               kFieldEdgeRgb & 0xFF, 255);
        if (SDL_RenderFillRects(renderer_, lines.data(), static_cast<int>(lines.size())) != 0) {
            Fail("The field's edge could not be drawn");
        }
    }
    const PixelBox& field = placement.field;
    // A window with no area (minimised, on some systems) shows nothing: the field keeps its own
    // size, and nothing of it is seen.
    if (field.width <= 0 || field.height <= 0) return;
    const SDL_Rect viewport{field.x, field.y, field.width, field.height};
    SDL_RenderSetViewport(renderer_, &viewport);
    if (width_ > 0 && height_ > 0) {
        SDL_RenderSetScale(renderer_, static_cast<float>(field.width) / static_cast<float>(width_),
                           static_cast<float>(field.height) / static_cast<float>(height_));
    }
}

// Indices are shifted by the vertices already waiting: the second quad, starting at vertex 4, adds
// 4 5 6 and 5 6 7. Quads keep the order of the calls, so later ones cover earlier ones.
void AcceleratedEngine::AddQuad(const std::array<SDL_Vertex, 4>& corners) {
    const int first = static_cast<int>(batchVertices_.size());
    batchVertices_.insert(batchVertices_.end(), corners.begin(), corners.end());
    for (const int index : kStripIndices) batchIndices_.push_back(first + index);
}

// `tu` and `tv` run from 0 to 1 across the single image and are mapped into its place in the
// shared texture; the diffuse colour multiplies the texels.
void AcceleratedEngine::DrawQuad(SpriteTexture texture, const QuadVertices& vertices) {
    if (renderer_ == nullptr || atlas_ == nullptr || !failure_.empty()) return;
    const SDL_FRect& area = spriteAreas_[static_cast<int>(texture)];
    std::array<SDL_Vertex, 4> corners;
    for (std::size_t k = 0; k < corners.size(); ++k) {
        const QuadVertex& v = vertices[k];
        corners[k] = SDL_Vertex{
            {v.x, v.y}, ColourOf(v.diffuse), {area.x + v.tu * area.w, area.y + v.tv * area.h}};
    }
    AddQuad(corners);
}

// The batch is emptied even after a failure, so it never grows or gets drawn twice.
void AcceleratedEngine::Flush() {
    if (batchVertices_.empty()) return;
    if (failure_.empty() &&
        SDL_RenderGeometry(renderer_, atlas_, batchVertices_.data(),
                           static_cast<int>(batchVertices_.size()), batchIndices_.data(),
                           static_cast<int>(batchIndices_.size())) != 0) {
        Fail("The frame could not be drawn");
    }
    batchVertices_.clear();
    batchIndices_.clear();
}

void AcceleratedEngine::DrawTextAt(const std::string& text, int16_t x, int16_t y, uint32_t colour) {
    if (renderer_ == nullptr || atlas_ == nullptr || !failure_.empty() || text.empty()) return;
    // Texts wholly outside the field are neither rendered nor kept.
    if (x >= width_ || y >= height_ || x + kTextBoxWidth <= 0 || y + kTextBoxHeight <= 0) return;
    // A new text goes into the texture: what is drawn so far goes to the renderer first.
    const auto upload = [this](const SDL_Rect& area, const void* pixels, int pitch) {
        // Waiting quads may still use the area about to be overwritten, so they must be drawn with
        // its old contents.
        Flush();
        return SDL_UpdateTexture(atlas_, &area, pixels, pitch) == 0;
    };
    TextTextures::Run run;
    std::string why;
    if (!texts_.Find(text, upload, run, why)) {
        // The flush inside `upload` may have failed first; its message is then kept.
        if (failure_.empty()) failure_ = "A text could not be drawn: " + why;
        return;
    }
    if (run.width == 0) return;
    // The run holds the glyphs inside the 640 x 32 pixels of the text's box.
    const SDL_Color tint = ColourOf(colour);
    const float left = static_cast<float>(x + run.left);
    const float top = static_cast<float>(y + run.top);
    const float right = left + run.width, bottom = top + run.height;
    const float u0 = static_cast<float>(run.x) / kAtlasWidth;
    const float v0 = static_cast<float>(run.y) / kAtlasHeight;
    const float u1 = static_cast<float>(run.x + run.width) / kAtlasWidth;
    const float v1 = static_cast<float>(run.y + run.height) / kAtlasHeight;
    // Bottom left, top left, bottom right, top right: the strip order that kStripIndices relies
    // on.
    AddQuad({SDL_Vertex{{left, bottom}, tint, {u0, v1}}, SDL_Vertex{{left, top}, tint, {u0, v0}},
             SDL_Vertex{{right, bottom}, tint, {u1, v1}},
             SDL_Vertex{{right, top}, tint, {u1, v0}}});
}

void AcceleratedEngine::EndFrame() {
    if (renderer_ == nullptr || !failure_.empty()) return;
    Flush();
    // The flush itself can fail, and an incomplete frame is not shown.
    if (!failure_.empty()) return;
    SDL_RenderPresent(renderer_);
}

}  // namespace voidrun
