// ImGui's draw lists through SDL_RenderGeometryRaw, one call per draw command.
#include "platform/imgui_sdl_renderer.h"

#include <imgui.h>

#include <algorithm>
#include <cstddef>

namespace voidrun {

// Replays ImGui's finished draw data as textured triangle batches on an SDL renderer that this
// class borrows and must not outlive. CreateFontTexture comes first: it stores the atlas texture
// as the font's texture id, and text commands hand that id back to Render as the texture to draw
// with. The destructor takes the id out again before it destroys the texture.
ImGuiSdlRenderer::ImGuiSdlRenderer(SDL_Renderer* renderer) : renderer_(renderer) {}

ImGuiSdlRenderer::~ImGuiSdlRenderer() {
    if (fontTexture_ != nullptr) {
        // This clears the id in whichever context is current, so the owner makes the one that was
        // used for CreateFontTexture current before destroying this object.
        if (ImGui::GetCurrentContext() != nullptr) ImGui::GetIO().Fonts->SetTexID(nullptr);
        SDL_DestroyTexture(fontTexture_);
    }
}

bool ImGuiSdlRenderer::CreateFontTexture() {
    ImGuiIO& io = ImGui::GetIO();
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    // The call builds the atlas if needed. The pixels stay the atlas's own, so they are not freed
    // here.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    // ImGui's RGBA bytes in memory order are SDL's RGBA32 on every byte order.
    fontTexture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC,
                                     width, height);
    if (fontTexture_ == nullptr) return false;
    // The last argument is bytes per row: an atlas 512 pixels wide has 2048.
    SDL_UpdateTexture(fontTexture_, nullptr, pixels, width * 4);
    SDL_SetTextureBlendMode(fontTexture_, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(fontTexture_, SDL_ScaleModeNearest);
    io.Fonts->SetTexID(static_cast<ImTextureID>(fontTexture_));
    return true;
}

void ImGuiSdlRenderer::Render(const ImDrawData* data) {
    if (data == nullptr || data->DisplaySize.x <= 0 || data->DisplaySize.y <= 0) return;
    const ImVec2 origin = data->DisplayPos;
    int targetWidth = 0;
    int targetHeight = 0;
    SDL_GetRendererOutputSize(renderer_, &targetWidth, &targetHeight);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);

    for (int n = 0; n < data->CmdListsCount; ++n) {
        const ImDrawList* list = data->CmdLists[n];
        const ImDrawVert* vertices = list->VtxBuffer.Data;
        const ImDrawIdx* indices = list->IdxBuffer.Data;
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            if (cmd.UserCallback != nullptr) {
                // ImDrawCallback_ResetRenderState is a marker value and not a function, so calling
                // it would crash.
                if (cmd.UserCallback != ImDrawCallback_ResetRenderState)
                    cmd.UserCallback(list, &cmd);
                continue;
            }
            // The clip rectangle in target pixels (the lobby draws at one pixel per unit), cut to
            // the target.
            const float left = std::max(cmd.ClipRect.x - origin.x, 0.0f);
            const float top = std::max(cmd.ClipRect.y - origin.y, 0.0f);
            const float right =
                std::min(cmd.ClipRect.z - origin.x, static_cast<float>(targetWidth));
            const float bottom =
                std::min(cmd.ClipRect.w - origin.y, static_cast<float>(targetHeight));
            if (right <= left || bottom <= top) continue;
            const SDL_Rect clip{static_cast<int>(left), static_cast<int>(top),
                                static_cast<int>(right - left), static_cast<int>(bottom - top)};
            SDL_RenderSetClipRect(renderer_, &clip);

            // Indices count from VtxOffset, so the vertex count must shrink with it: offset 40 in
            // a list of 100 leaves 60.
            const ImDrawVert* first = vertices + cmd.VtxOffset;
            const int vertexCount = list->VtxBuffer.Size - static_cast<int>(cmd.VtxOffset);
            const auto* bytes = reinterpret_cast<const unsigned char*>(first);
            // Position, colour and texture coordinates lie interleaved in ImDrawVert, hence three
            // start addresses with one shared stride.
            SDL_RenderGeometryRaw(
                renderer_, static_cast<SDL_Texture*>(cmd.GetTexID()),
                reinterpret_cast<const float*>(bytes + offsetof(ImDrawVert, pos)),
                sizeof(ImDrawVert),
                reinterpret_cast<const SDL_Color*>(bytes + offsetof(ImDrawVert, col)),
                sizeof(ImDrawVert),
                reinterpret_cast<const float*>(bytes + offsetof(ImDrawVert, uv)),
                sizeof(ImDrawVert), vertexCount, indices + cmd.IdxOffset,
                static_cast<int>(cmd.ElemCount), sizeof(ImDrawIdx));
        }
    }
    // The clip rectangle stays set on the renderer, so without this the caller's later drawing
    // would be cut to the last command's.
    SDL_RenderSetClipRect(renderer_, nullptr);
}

}  // namespace voidrun
