// The real game window on a real X display under a window manager: the field scaled to the
// window in both engines, full screen at Alt+Enter and F11, and the size kept for the next game.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <thread>

#include "temp_folder.h"
#include "x_display.h"

namespace voidrun {
namespace {

using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::Eventually;
using testing::Rgb;
using testing::Screen;
using testing::TempFolder;
using testing::WindowManager;
using testing::XServer;
namespace fs = std::filesystem;

constexpr Rgb kEdge{0x50, 0x50, 0x50};

// Where a window's client area lies on the screen.
struct Geometry {
    int left = 0, top = 0, width = 0, height = 0;
};

std::optional<Geometry> GeometryOf(const XServer& x, const std::string& window) {
    const std::string info = x.Run("/usr/bin/xwininfo", {"-id", window});
    std::smatch m;
    if (!std::regex_search(info, m,
                           std::regex(R"(Absolute upper-left X:\s+(-?\d+)\s+Absolute upper-left )"
                                      R"(Y:\s+(-?\d+)[\s\S]*Width:\s+(\d+)\s+Height:\s+(\d+))"))) {
        return std::nullopt;
    }
    return Geometry{std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4])};
}

// A copy of the program with its images in a scratch folder, so that the size it keeps is this
// test's alone.
struct ProgramCopy {
    TempFolder scratch{"e2e"};
    fs::path binary;
    ProgramCopy() {
        const fs::path built = fs::path(VOIDRUN_BINARY).parent_path();
        binary = scratch.Path() / "voidrun";
        fs::copy_file(VOIDRUN_BINARY, binary);
        for (const auto& entry : fs::directory_iterator(built)) {
            if (entry.path().extension() == ".bmp") {
                fs::copy_file(entry.path(), scratch.Path() / entry.path().filename());
            }
        }
    }
};

// A game hosted on the display, its window found and drawn.
struct ShownGame {
    std::optional<ChildProcess> process;
    std::string window;
    ShownGame(const XServer& x, const fs::path& binary, bool classic) {
        std::vector<std::string> args{"--host", "--player", "Ace"};
        if (classic) args.push_back("--classic");
        process.emplace(binary.string(), args, x.Environment());
        const bool drawn = process->WaitForOutput(
            [](const std::string& out) {
                return std::regex_search(out, std::regex(R"(status fps=[1-9])"));
            },
            30s);
        if (!drawn) return;
        Eventually([&] {
            window = x.FirstWindow({"--onlyvisible", "--name", "^Starbrawl  v1.2$"});
            return !window.empty();
        });
    }
    bool Ok() const { return !window.empty(); }
};

// The field's place in a window's client area.
struct Field {
    double scale;
    int left, top, width, height;
};

Field FieldIn(const Geometry& g) {
    const double scale = std::min(g.width / 800.0, g.height / 600.0);
    const int width = static_cast<int>(std::lround(800 * scale));
    const int height = static_cast<int>(std::lround(600 * scale));
    return {scale, g.left + (g.width - width) / 2, g.top + (g.height - height) / 2, width, height};
}

// Pixels of the frame rate's grey where the scaled field puts "FPS:" (at (720, 7) of the field).
int ScaledFpsPixels(const Screen& screen, const Geometry& g, Rgb grey) {
    const Field f = FieldIn(g);
    return screen.Count(f.left + static_cast<int>(715 * f.scale), f.top, f.left + f.width,
                        f.top + static_cast<int>(30 * f.scale),
                        [grey](Rgb c) { return c.r == grey.r && c.g == grey.g && c.b == grey.b; });
}

// Whether the screen shows the field scaled into the window `g`: the frame rate's grey in its
// scaled place and nowhere left of it, and, where bars lie beside the field, the edge's lines
// and black bars. `why` says what is missing.
bool ScaledFieldShown(const Screen& screen, const Geometry& g, Rgb grey, std::string& why) {
    const Field f = FieldIn(g);
    auto is = [](Rgb want) {
        return [want](Rgb c) { return c.r == want.r && c.g == want.g && c.b == want.b; };
    };
    const int fps = ScaledFpsPixels(screen, g, grey);
    const int stray =
        screen.Count(g.left, g.top, f.left + static_cast<int>(715 * f.scale), f.top + 40, is(grey));
    why = "frame rate pixels " + std::to_string(fps) + ", left of it " + std::to_string(stray);
    if (fps <= 10 || stray != 0) return false;
    if (f.width < g.width) {
        const int leftEdge = screen.Count(f.left - 1, f.top, f.left, f.top + f.height, is(kEdge));
        const int rightEdge = screen.Count(f.left + f.width, f.top, f.left + f.width + 1,
                                           f.top + f.height, is(kEdge));
        auto lit = [](Rgb c) { return c.r + c.g + c.b > 0; };
        const int bar = screen.Count(g.left, g.top, f.left - 1, g.top + g.height, lit);
        why += ", edges " + std::to_string(leftEdge) + " and " + std::to_string(rightEdge) +
               " of " + std::to_string(f.height) + ", lit in the left bar " + std::to_string(bar);
        if (leftEdge < f.height - 2 || rightEdge < f.height - 2 || bar != 0) return false;
    }
    return true;
}

// Waits until the screen shows the field scaled into `g`.
void ExpectScaledField(const XServer& x, const fs::path& folder, const Geometry& g, Rgb grey) {
    std::string why;
    EXPECT_TRUE(Eventually([&] { return ScaledFieldShown(x.Shot(folder), g, grey, why); })) << why;
}

TEST(GameWindowDisplay, TheFieldIsScaledToTheWindowInBothEnginesAndTheSizeIsKept) {
    XServer x("1600x1200x24");
    ASSERT_TRUE(x.Ok()) << "Xvfb did not start";
    WindowManager manager(x);
    ASSERT_TRUE(manager.process->Started());
    for (const bool classic : {false, true}) {
        SCOPED_TRACE(classic ? "Classic" : "accelerated");
        ProgramCopy copy;
        {
            ShownGame game(x, copy.binary, classic);
            ASSERT_TRUE(game.Ok()) << game.process->Output();
            std::optional<Geometry> g = GeometryOf(x, game.window);
            ASSERT_TRUE(g);
            EXPECT_EQ(g->width, 800) << "the window opens at the field's size";
            EXPECT_EQ(g->height, 600);
            // Twice the field's size, then wider than its shape.
            for (const auto& size : {std::pair{1200, 900}, {1400, 800}}) {
                const int w = size.first;
                const int h = size.second;
                SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
                x.Run("/usr/bin/xdotool",
                      {"windowsize", game.window, std::to_string(w), std::to_string(h)});
                ASSERT_TRUE(Eventually([&] {
                    g = GeometryOf(x, game.window);
                    return g && g->width == w && g->height == h;
                }));
                const Rgb grey = classic ? Rgb{127, 127, 127} : Rgb{176, 176, 176};
                ExpectScaledField(x, copy.scratch.Path(), *g, grey);
            }
            game.process->Signal(SIGTERM);
            EXPECT_EQ(game.process->Wait(10s), 0) << game.process->Output();
        }
        std::ifstream kept(copy.scratch.Path() / "game_window.ini");
        std::stringstream text;
        text << kept.rdbuf();
        EXPECT_EQ(text.str(), "[GameWindow]\nWidth=1400\nHeight=800\nMaximised=0\n");
        // The next game opens at the kept size.
        ShownGame again(x, copy.binary, classic);
        ASSERT_TRUE(again.Ok()) << again.process->Output();
        const std::optional<Geometry> g = GeometryOf(x, again.window);
        ASSERT_TRUE(g);
        EXPECT_EQ(g->width, 1400);
        EXPECT_EQ(g->height, 800);
        again.process->Signal(SIGTERM);
        EXPECT_EQ(again.process->Wait(10s), 0) << again.process->Output();
    }
}

TEST(GameWindowDisplay, AltEnterAndF11ToggleAFullScreenAtTheDesktopsSize) {
    XServer x("1280x800x24");
    ASSERT_TRUE(x.Ok()) << "Xvfb did not start";
    WindowManager manager(x);
    ASSERT_TRUE(manager.process->Started());
    ProgramCopy copy;
    ShownGame game(x, copy.binary, true);
    ASSERT_TRUE(game.Ok()) << game.process->Output();
    auto sizeIs = [&](int w, int h) {
        return Eventually([&] {
            const std::optional<Geometry> g = GeometryOf(x, game.window);
            return g && g->width == w && g->height == h;
        });
    };
    ASSERT_TRUE(sizeIs(800, 600));
    for (const char* key : {"F11", "alt+Return"}) {
        SCOPED_TRACE(key);
        x.Run("/usr/bin/xdotool", {"windowactivate", "--sync", game.window});
        x.Run("/usr/bin/xdotool", {"key", "--window", game.window, key});
        ASSERT_TRUE(sizeIs(1280, 800)) << "full screen";
        // The field fills the screen's height, bars and edge lines beside it.
        ExpectScaledField(x, copy.scratch.Path(), Geometry{0, 0, 1280, 800}, Rgb{127, 127, 127});
        x.Run("/usr/bin/xdotool", {"key", "--window", game.window, key});
        ASSERT_TRUE(sizeIs(800, 600)) << "back to the window";
    }
    game.process->Signal(SIGTERM);
    EXPECT_EQ(game.process->Wait(10s), 0) << game.process->Output();
}

}  // namespace
}  // namespace voidrun
