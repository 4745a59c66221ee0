// The real program on a real X display (Xvfb): drawn by the accelerated engine in a window and
// full screen, started through a link as an installed program is, and replaced by the Classic
// engine when it cannot start.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "child_process.h"
#include "temp_folder.h"
#include "x_display.h"

namespace voidrun {
namespace {

using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::Rgb;
using testing::Screen;
using testing::TempFolder;
using testing::XServer;
namespace fs = std::filesystem;

bool Has(const std::string& out, const std::string& text) {
    return out.find(text) != std::string::npos;
}

bool Grey176(Rgb c) {
    return c.r == 176 && c.g == 176 && c.b == 176;
}
bool Grey127(Rgb c) {
    return c.r == 127 && c.g == 127 && c.b == 127;
}
// The own ship's image with its red removed.
bool Cyan(Rgb c) {
    return c.r == 0 && c.g > 100 && c.b > 100;
}

// Waits until the game has drawn its first second of frames.
bool RunningAccelerated(ChildProcess& game) {
    return game.WaitForOutput(
        [](const std::string& out) {
            return Has(out, "voidrun: drawing with the accelerated engine (") &&
                   std::regex_search(out, std::regex(R"(status fps=[1-9])"));
        },
        30s);
}

TEST(AcceleratedDisplay, TheGameDrawsWithTheAcceleratedEngineByDefault) {
    XServer x("1024x768x24");
    ASSERT_TRUE(x.Ok()) << "Xvfb did not start";
    TempFolder scratch{"e2e"};
    // Started through a link in another folder, as an installed program is: the images are
    // found beside the real file.
    const fs::path link = scratch.Path() / "voidrun";
    fs::create_symlink(VOIDRUN_BINARY, link);
    ChildProcess game(link.string(), {"--host", "--player", "Ace"}, x.Environment());
    ASSERT_TRUE(game.Started());
    ASSERT_TRUE(RunningAccelerated(game)) << game.Output();
    EXPECT_FALSE(Has(game.Output(), "Classic")) << game.Output();

    const Screen screen = x.Shot(scratch.Path());
    ASSERT_EQ(screen.width, 1024);
    // The window's place is the window system's: ask it.
    const std::string info = x.Run("/usr/bin/xwininfo", {"-name", "Starbrawl  v1.2"});
    std::smatch m;
    ASSERT_TRUE(std::regex_search(
        info, m,
        std::regex(R"(Absolute upper-left X:\s+(-?\d+)\s+Absolute upper-left Y:\s+(-?\d+))")))
        << info;
    const int left = std::stoi(m[1]);
    const int top = std::stoi(m[2]);
    EXPECT_GT(screen.Count(left, top, left + 400, top + 24,
                           [](Rgb c) { return c.r == 255 && c.g == 0 && c.b == 0; }),
              5)
        << "the status line in the accelerated red";
    // "FPS:" at (720, 7) in the accelerated grey, not the Classic one.
    EXPECT_GT(screen.Count(left + 720, top + 5, left + 800, top + 24, Grey176), 5);
    EXPECT_EQ(screen.Count(left + 720, top + 5, left + 800, top + 24, Grey127), 0);
    EXPECT_GT(screen.Count(left, top, left + 800, top + 600, Cyan), 20)
        << "the own ship, tinted cyan";

    game.Signal(SIGTERM);
    EXPECT_EQ(game.Wait(10s), 0) << game.Output();
}

TEST(AcceleratedDisplay, FullScreenFillsTheScreenWithTheFieldsShapeKept) {
    XServer x("1280x800x24");
    ASSERT_TRUE(x.Ok()) << "Xvfb did not start";
    TempFolder scratch{"e2e"};
    // Without a window manager the window would keep its size; openbox lets it cover the screen.
    testing::WindowManager manager(x);
    ASSERT_TRUE(manager.process->Started());
    ChildProcess game(VOIDRUN_BINARY, {"--host", "--player", "Ace", "--fullscreen"},
                      x.Environment());
    ASSERT_TRUE(RunningAccelerated(game)) << game.Output();
    // 800 x 600 scaled by 4/3 is 1067 x 800: black bars of 107 pixels left and right.
    Screen screen;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    do {
        screen = x.Shot(scratch.Path());
    } while (screen.Count(1067, 0, 1173, 40, Grey176) == 0 &&
             std::chrono::steady_clock::now() < deadline);
    ASSERT_EQ(screen.width, 1280);
    ASSERT_EQ(screen.height, 800);
    EXPECT_GT(screen.Count(1067, 0, 1173, 40, Grey176), 5) << "FPS: at 107 + 720 x 4/3";
    auto lit = [](Rgb c) { return c.r + c.g + c.b > 0; };
    EXPECT_EQ(screen.Count(0, 0, 100, 800, lit), 0) << "the left bar is black";
    EXPECT_EQ(screen.Count(1180, 0, 1280, 800, lit), 0) << "the right bar is black";
    EXPECT_GT(screen.Count(107, 0, 1173, 800, Cyan), 20) << "the own ship, scaled up";

    game.Signal(SIGTERM);
    EXPECT_EQ(game.Wait(10s), 0) << game.Output();
}

TEST(AcceleratedDisplay, AnEngineThatCannotStartGivesWayToClassic) {
    XServer x("1024x768x24");
    ASSERT_TRUE(x.Ok()) << "Xvfb did not start";
    struct Case {
        const char* what;
        bool shieldImage;                      // the shield's image lies beside the program
        std::vector<std::string> environment;  // added to the game's
        std::string line;                      // the stderr line that says why
    };
    TempFolder scratch{"e2e"};
    // A copy of the program with every image but the shield, which is never drawn.
    const fs::path binary = scratch.Path() / "voidrun";
    fs::copy_file(VOIDRUN_BINARY, binary);
    for (const char* name : {"ship.bmp", "ship3.bmp", "bullet2.bmp", "bullet.bmp"}) {
        fs::copy_file(fs::path(VOIDRUN_BINARY).parent_path() / name, scratch.Path() / name);
    }
    const Case cases[] = {
        {"a missing image",
         false,
         {},
         "voidrun: the accelerated engine cannot start (Cannot load the image " +
             (scratch.Path() / "shield.bmp").string() +
             ": No such file or directory), so the Classic engine draws instead"},
        // The X server refuses the OpenGL context: without its own handler the program would
        // end on Xlib's error.
        {"a broken OpenGL driver",
         true,
         {"LIBGL_DRIVERS_PATH=/nonexistent"},
         "voidrun: no accelerated renderer on this display, so the Classic engine draws "
         "instead"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const fs::path shield = scratch.Path() / "shield.bmp";
        std::error_code ignored;
        fs::remove(shield, ignored);
        if (k.shieldImage) {
            fs::copy_file(fs::path(VOIDRUN_BINARY).parent_path() / "shield.bmp", shield);
        }
        std::vector<std::string> environment = x.Environment();
        environment.insert(environment.end(), k.environment.begin(), k.environment.end());
        ChildProcess game(binary.string(), {"--host", "--player", "Ace"}, environment);
        ASSERT_TRUE(game.WaitForOutput(
            [](const std::string& out) {
                return Has(out, "voidrun: drawing with the Classic engine") &&
                       std::regex_search(out, std::regex(R"(status fps=[1-9])"));
            },
            30s))
            << game.Output();
        EXPECT_TRUE(Has(game.Output(), k.line)) << game.Output();
        EXPECT_FALSE(Has(game.Output(), "Voidrun: ")) << "no box: " << game.Output();
        game.Signal(SIGTERM);
        EXPECT_EQ(game.Wait(10s), 0) << game.Output();
    }
}

}  // namespace
}  // namespace voidrun
