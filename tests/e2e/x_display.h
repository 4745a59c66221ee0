// A private Xvfb display for the window tests: screenshots, helper programs, a window manager.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"

namespace voidrun::testing {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

struct Rgb {
    int r, g, b;
};

// A screenshot of the whole screen.
struct Screen {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> bytes;  // RGB
    Rgb At(int x, int y) const {
        const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
        return {bytes[i], bytes[i + 1], bytes[i + 2]};
    }
    template <typename Test>
    int Count(int left, int top, int right, int bottom, Test test) const {
        int n = 0;
        for (int y = std::max(top, 0); y < std::min(bottom, height); ++y) {
            for (int x = std::max(left, 0); x < std::min(right, width); ++x) n += test(At(x, y));
        }
        return n;
    }
};

// A private X server, ended with the test. Its display number is one that no other test's server
// has at the same time: one whose lock (an flock on a file in /tmp, held while it runs) it got.
// Xvfb's own choice would be 0 in every test that runs in a network namespace of its own, yet a
// server keeps files named after its number on the shared file system (its socket, the keymap
// it compiles at its start and every reset), which servers of one number overwrite for one
// another. Xvfb makes no lock file of its own with -displayfd. It runs with -noreset: by default
// it resets when its last client leaves, and drops every connection still being set up meanwhile,
// so a helper program that ends while the game connects would cost the game its display.
class XServer {
  public:
    // `extra` goes on Xvfb's command line, e.g. {"-dpi", "192"}.
    explicit XServer(const std::string& size, const std::vector<std::string>& extra = {}) {
        if (!fs::exists("/usr/bin/Xvfb")) return;
        std::srand(static_cast<unsigned>(getpid()) ^ static_cast<unsigned>(std::time(nullptr)));
        for (int attempt = 0; attempt < 20 && display_.empty(); ++attempt) {
            const int number = 200 + std::rand() % 800;
            if (fs::exists("/tmp/.X" + std::to_string(number) + "-lock")) continue;
            const std::string lockFile =
                "/tmp/.voidrun-display-" + std::to_string(number) + ".lock";
            const int lock = open(lockFile.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0666);
            if (lock < 0) continue;
            if (flock(lock, LOCK_EX | LOCK_NB) != 0) {
                close(lock);
                continue;
            }
            std::vector<std::string> args{":" + std::to_string(number),
                                          "-displayfd",
                                          "1",
                                          "-screen",
                                          "0",
                                          size,
                                          "-nolisten",
                                          "tcp",
                                          "-noreset"};
            args.insert(args.end(), extra.begin(), extra.end());
            server_.emplace("/usr/bin/Xvfb", args);
            std::smatch m;
            const std::regex reported(R"((^|\n)(\d+)\n)");
            if (server_->WaitForOutput(
                    [&](const std::string& out) { return std::regex_search(out, m, reported); },
                    30s)) {
                display_ = ":" + m[2].str();
                lock_ = lock;
            } else {
                // Taken meanwhile by a server that keeps no lock of ours: another number.
                server_.reset();
                close(lock);
            }
        }
    }
    ~XServer() {
        server_.reset();
        if (lock_ >= 0) close(lock_);
    }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;
    bool Ok() const { return !display_.empty(); }
    const std::string& Display() const { return display_; }
    std::vector<std::string> Environment() const {
        // Under the sanitizers the leak check is off for the game on a display: the system's
        // OpenGL driver and D-Bus library keep memory until the process ends. Every other check
        // stays on.
        return {"DISPLAY=" + display_, "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy",
                "VOIDRUN_STATUS=1", "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1"};
    }
    // Runs a helper program on this display and waits for it; its output.
    std::string Run(const std::string& program, const std::vector<std::string>& args) const {
        ChildProcess helper(program, args, {"DISPLAY=" + display_});
        helper.Wait(20s);
        return helper.Output();
    }
    // The first window an xdotool search with `args` finds; empty when there is none. xdotool
    // ends at the first X error, and a search meets one whenever a window goes away while it
    // looks at it (a program's short-lived probe window, a box that closes): it is asked again.
    std::string FirstWindow(const std::vector<std::string>& args) const {
        std::vector<std::string> search{"search"};
        search.insert(search.end(), args.begin(), args.end());
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string found = Run("/usr/bin/xdotool", search);
            if (found.find("X Error") != std::string::npos) {
                std::this_thread::sleep_for(50ms);
                continue;
            }
            const std::string first = found.substr(0, found.find('\n'));
            return std::all_of(first.begin(), first.end(), ::isdigit) ? first : std::string();
        }
        return {};
    }
    Screen Shot(const fs::path& folder) const {
        const fs::path file = folder / "screen.ppm";
        Run("/usr/bin/import", {"-window", "root", "-depth", "8", "ppm:" + file.string()});
        Screen screen;
        std::ifstream in(file, std::ios::binary);
        std::string magic;
        int maxValue = 0;
        in >> magic >> screen.width >> screen.height >> maxValue;
        in.get();
        if (magic != "P6" || maxValue != 255) return {};
        screen.bytes.resize(static_cast<std::size_t>(screen.width) * screen.height * 3);
        in.read(reinterpret_cast<char*>(screen.bytes.data()),
                static_cast<std::streamsize>(screen.bytes.size()));
        return screen;
    }

  private:
    std::optional<ChildProcess> server_;
    std::string display_;
    int lock_ = -1;
};

// Polls `test` every 100 ms for up to 30 s.
template <typename Test>
bool Eventually(Test test) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!test()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

// openbox on the display, once it manages windows: a window mapped while it is still starting
// can wait for ever for the map to be done.
struct WindowManager {
    std::optional<ChildProcess> process;
    explicit WindowManager(const XServer& x) {
        process.emplace("/usr/bin/openbox", std::vector<std::string>{},
                        std::vector<std::string>{"DISPLAY=" + x.Display()});
        Eventually([&] {
            return x.Run("/usr/bin/xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"})
                       .find("window id") != std::string::npos;
        });
    }
};

}  // namespace voidrun::testing
