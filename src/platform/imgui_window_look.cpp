// The look the program's ImGui windows share.
#include "platform/imgui_window_look.h"

#include <imgui.h>

#include <string>

#include "platform/font_lookup.h"

namespace voidrun {

namespace {

// The characters of the Windows-1252 code page: Latin-1 and the letters and signs at 0x80-0x9F.
const ImWchar kCp1252Ranges[] = {
    0x0020, 0x00FF, 0x0152, 0x0153, 0x0160, 0x0161, 0x0178, 0x0178, 0x017D, 0x017E, 0x0192,
    0x0192, 0x02C6, 0x02C6, 0x02DC, 0x02DC, 0x2013, 0x2014, 0x2018, 0x201E, 0x2020, 0x2022,
    0x2026, 0x2026, 0x2030, 0x2030, 0x2039, 0x203A, 0x20AC, 0x20AC, 0x2122, 0x2122, 0};

}  // namespace

void SetUpWindowLook(float fontPixels) {
    ImGui::StyleColorsLight();
    ImGuiStyle& style = ImGui::GetStyle();
    style.WindowRounding = 0;
    style.FrameRounding = 0;
    style.FrameBorderSize = 1;
    ImGuiIO& io = ImGui::GetIO();
    const std::string font = FindFontFile("Arial");
    ImFontConfig config;
    config.OversampleH = 1;
    config.PixelSnapH = true;
    if (font.empty() ||
        io.Fonts->AddFontFromFileTTF(font.c_str(), fontPixels, &config, kCp1252Ranges) == nullptr) {
        io.Fonts->AddFontDefault();
    }
}

}  // namespace voidrun
