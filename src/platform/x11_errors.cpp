// The X error handler, reached through the libX11 that SDL has loaded (nothing is linked in).
#include "platform/x11_errors.h"

#include <SDL.h>
#include <X11/Xlib.h>
#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstring>

namespace voidrun {

namespace {

// Xlib calls the handler on whichever thread reads the error; count it from any.
std::atomic<unsigned> errors{0};

int CountError(Display* /*display*/, XErrorEvent* event) {
    errors.fetch_add(1);
    std::fprintf(stderr, "voidrun: X error %d of request %d.%d\n", event->error_code,
                 event->request_code, event->minor_code);
    return 0;
}

}  // namespace

void KeepXErrorsNonFatal() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || std::strcmp(driver, "x11") != 0) return;
    // A broken OpenGL driver makes the X server refuse a context while SDL sets up a renderer;
    // Xlib's default handler would end the program there, before SDL can report the failure. A
    // window manager's race does the same at any time: a request naming one of the program's
    // windows that the server has already destroyed (a box just closed) is refused. SDL puts a
    // handler of its own in place at every start of its video, so this follows each start.
    void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (x11 == nullptr) return;
    using SetHandler = XErrorHandler (*)(XErrorHandler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(x11, "XSetErrorHandler"))) set(&CountError);
    dlclose(x11);  // SDL holds it loaded
}

void KeepXErrorsNonFatalFromTheStart() {
    // SDL keeps the handler it found at the start of its video and puts it back when the video
    // ends, before it closes its connections to the server; the answers they still read then (a
    // refusal of SDL's own wake-up event to a window just destroyed, sent on a second connection)
    // meet that handler. With libX11 loaded for good and this handler in it from the start, what
    // SDL found and puts back is this one, and every later start of the video meets it too.
    void* x11 = dlopen("libX11.so.6", RTLD_LAZY);
    if (x11 == nullptr) return;  // no X here: nothing to keep
    using SetHandler = XErrorHandler (*)(XErrorHandler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(x11, "XSetErrorHandler"))) set(&CountError);
}

unsigned XErrorCount() {
    return errors.load();
}

}  // namespace voidrun
