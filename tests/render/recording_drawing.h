// A DrawingOperations that records every call, so a drawing step's output can be read back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "render/drawing_operations.h"

namespace voidrun::testing {

enum class DrawKind { BeginFrame, Text, Colour, Line, Ellipse, Quad, EndFrame };

struct DrawCall {
    DrawKind kind;
    std::string text;                    // Text
    int32_t a = 0, b = 0, c = 0, d = 0;  // Text: x, y; Line: x1, y1, x2, y2; Ellipse: box
    uint32_t colour = 0;                 // Text and Colour
    SpriteTexture texture = SpriteTexture::TexShield;  // Quad
    QuadVertices quad{};                               // Quad
};

// Measures every character as `charWidth` pixels, unless a test sets `measure`.
class RecordingDrawing : public DrawingOperations {
  public:
    explicit RecordingDrawing(bool classic = true) : classic_(classic) {}

    std::vector<DrawCall> calls;
    float charWidth = 7;
    std::vector<std::string> measured;

    bool IsClassic() const override { return classic_; }
    void BeginFrame() override { calls.push_back({DrawKind::BeginFrame, {}}); }
    void DrawTextAt(const std::string& text, int16_t x, int16_t y, uint32_t colour) override {
        calls.push_back({DrawKind::Text, text, x, y, 0, 0, colour});
    }
    float MeasureText(const std::string& text) override {
        measured.push_back(text);
        return charWidth * static_cast<float>(text.size());
    }
    void SetDrawColour(uint32_t colour) override {
        calls.push_back({DrawKind::Colour, {}, 0, 0, 0, 0, colour});
    }
    void DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2) override {
        calls.push_back({DrawKind::Line, {}, x1, y1, x2, y2});
    }
    void DrawEllipse(int32_t left, int32_t top, int32_t right, int32_t bottom) override {
        calls.push_back({DrawKind::Ellipse, {}, left, top, right, bottom});
    }
    void EndFrame() override { calls.push_back({DrawKind::EndFrame, {}}); }
    void DrawQuad(SpriteTexture texture, const QuadVertices& vertices) override {
        DrawCall call{DrawKind::Quad, {}};
        call.texture = texture;
        call.quad = vertices;
        calls.push_back(call);
    }

    // The calls of one kind, in order.
    std::vector<DrawCall> Of(DrawKind kind) const {
        std::vector<DrawCall> found;
        for (const DrawCall& call : calls) {
            if (call.kind == kind) found.push_back(call);
        }
        return found;
    }
    // The texts written at (x, y), in order.
    std::vector<std::string> TextsAt(int x, int y) const {
        std::vector<std::string> found;
        for (const DrawCall& call : calls) {
            if (call.kind == DrawKind::Text && call.a == x && call.b == y)
                found.push_back(call.text);
        }
        return found;
    }

  private:
    bool classic_;
};

}  // namespace voidrun::testing
