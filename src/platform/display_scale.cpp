// The display's scale: X resources and screen size through the libX11 that SDL loaded, or SDL's.
#include "platform/display_scale.h"

#include <SDL_syswm.h>
#include <dlfcn.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace voidrun {

namespace {

constexpr float kBaseDpi = 96;

#if defined(SDL_VIDEO_DRIVER_X11)
// The dots per inch of an X display: Xft.dpi among its resources (what desktops set for their
// programs' fonts), else its screen's size in millimetres; 0 when neither is known.
float X11Dpi(Display* display) {
    void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (x11 == nullptr) return 0;
    using Resources = char* (*)(Display*);
    using ScreenOf = int (*)(Display*);
    using Length = int (*)(Display*, int);
    const auto resources = reinterpret_cast<Resources>(dlsym(x11, "XResourceManagerString"));
    const auto screenOf = reinterpret_cast<ScreenOf>(dlsym(x11, "XDefaultScreen"));
    const auto pixels = reinterpret_cast<Length>(dlsym(x11, "XDisplayWidth"));
    const auto millimetres = reinterpret_cast<Length>(dlsym(x11, "XDisplayWidthMM"));
    float dpi = 0;
    if (resources != nullptr) {
        if (const char* text = resources(display)) {
            const std::string all = text;
            const std::size_t at = all.find("Xft.dpi:");
            if (at != std::string::npos && (at == 0 || all[at - 1] == '\n')) {
                dpi = std::strtof(all.c_str() + at + 8, nullptr);
            }
        }
    }
    if (dpi <= 0 && screenOf != nullptr && pixels != nullptr && millimetres != nullptr) {
        const int screen = screenOf(display);
        const int mm = millimetres(display, screen);
        if (mm > 0) dpi = static_cast<float>(pixels(display, screen)) * 25.4f / mm;
    }
    dlclose(x11);  // SDL holds it loaded
    return dpi;
}
#endif

}  // namespace

float ScaleOfDpi(float dpi) {
    if (!(dpi > 0)) return 1;
    const float quarters = std::round(dpi / kBaseDpi * 4) / 4;
    return quarters < 1 ? 1 : quarters > 4 ? 4 : quarters;
}

float DisplayScale(SDL_Window* window) {
    if (window == nullptr) return 1;
    float dpi = 0;
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
        dpi = X11Dpi(info.info.x11.display);
    }
#endif
    float diagonal = 0, horizontal = 0, vertical = 0;
    const int display = SDL_GetWindowDisplayIndex(window);
    if (dpi <= 0 &&
        SDL_GetDisplayDPI(display < 0 ? 0 : display, &diagonal, &horizontal, &vertical) == 0) {
        dpi = horizontal;
    }
    return ScaleOfDpi(dpi);
}

}  // namespace voidrun
