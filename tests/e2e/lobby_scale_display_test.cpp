// The real lobby on displays of 96 and 192 dots per inch: the window, its controls and its font
// twice as large on the denser one, its twips unchanged, and a click landing where it is drawn.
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
using testing::XServer;
namespace fs = std::filesystem;

// The first visible window named `name` exactly; empty when there is none.
std::string WindowNamed(const XServer& x, const std::string& name) {
    return x.FirstWindow({"--onlyvisible", "--name", "^" + name + "$"});
}

struct Box {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1, count = 0;
};

// What one lobby showed.
struct LobbySeen {
    int width = 0, height = 0;  // the window's client area
    Box buttonFace;             // the buttons' and the list header's face
    int captionPixels = 0;      // the light green of the frame and label captions
    std::string settings;       // settings.ini after the lobby ended
};

void Add(Box& box, int x, int y) {
    box.left = std::min(box.left, x), box.right = std::max(box.right, x);
    box.top = std::min(box.top, y), box.bottom = std::max(box.bottom, y);
    ++box.count;
}

// Opens the lobby at (100, 100) twips on a display of `dpi`, closes the box of the list server
// that does not answer, clicks the Classic option where it is drawn, and ends it with SIGTERM.
LobbySeen ShowLobby(int dpi) {
    LobbySeen seen;
    XServer x("1600x1200x24", {"-dpi", std::to_string(dpi)});
    EXPECT_TRUE(x.Ok()) << "Xvfb did not start";
    if (!x.Ok()) return seen;
    TempFolder scratch{"e2e"};
    const fs::path binary = scratch.Path() / "voidrun";
    fs::copy_file(VOIDRUN_BINARY, binary);
    std::ofstream(scratch.Path() / "settings.ini")
        << "[Windows]\nServerListLeft=1500\nServerListTop=1500\n[User]\nPlayer=Ann\n";
    ChildProcess lobby(binary.string(), {}, x.Environment());
    // Nothing answers on the list server's port here: its box comes first, and OK closes it.
    EXPECT_TRUE(lobby.WaitForOutput(
        [](const std::string& out) { return out.find("Voidrun: ") != std::string::npos; }, 30s))
        << lobby.Output();
    std::string box;
    EXPECT_TRUE(Eventually([&] { return !(box = WindowNamed(x, "Voidrun")).empty(); }));
    const std::string geometry = x.Run("/usr/bin/xdotool", {"getwindowgeometry", "--shell", box});
    std::smatch m;
    if (std::regex_search(geometry, m, std::regex(R"(WIDTH=(\d+)\s+HEIGHT=(\d+))"))) {
        x.Run("/usr/bin/xdotool",
              {"mousemove", "--window", box, std::to_string(std::stoi(m[1]) / 2),
               std::to_string(std::stoi(m[2]) - 27), "click", "1"});
    }
    EXPECT_TRUE(Eventually([&] { return WindowNamed(x, "Voidrun").empty(); })) << "the box closed";

    const std::string window = WindowNamed(x, "Voidrun - Server List");
    EXPECT_FALSE(window.empty());
    const std::string info = x.Run("/usr/bin/xwininfo", {"-id", window});
    int left = 0, top = 0;
    if (std::regex_search(info, m,
                          std::regex(R"(Absolute upper-left X:\s+(-?\d+)\s+Absolute upper-left )"
                                     R"(Y:\s+(-?\d+)[\s\S]*Width:\s+(\d+)\s+Height:\s+(\d+))"))) {
        left = std::stoi(m[1]), top = std::stoi(m[2]);
        seen.width = std::stoi(m[3]), seen.height = std::stoi(m[4]);
    }
    const Screen screen = x.Shot(scratch.Path());
    for (int y = top; y < top + seen.height && y < screen.height; ++y) {
        for (int x = left; x < left + seen.width && x < screen.width; ++x) {
            const Rgb c = screen.At(x, y);
            if (c.r == 0xD4 && c.g == 0xD0 && c.b == 0xC8) Add(seen.buttonFace, x - left, y - top);
            // Antialiased edges included: every pixel tinted by the captions' green.
            seen.captionPixels += c.g > 60 && c.g > c.r + 30 && c.g > c.b + 30;
        }
    }
    // The Classic option's circle, 6 pixels at 96 dots per inch into its box at (6960, 847)
    // twips from the window's corner: white until the click, then with its black dot.
    const double pixelsPerTwip = dpi / 1440.0;
    const int cx = left + static_cast<int>(6960 * pixelsPerTwip + 6 * dpi / 96.0);
    const int cy = top + static_cast<int>(847 * pixelsPerTwip);
    const Rgb before = screen.At(cx, cy);
    EXPECT_TRUE(before.r == 255 && before.g == 255 && before.b == 255)
        << int(before.r) << "," << int(before.g) << "," << int(before.b);
    x.Run("/usr/bin/xdotool",
          {"mousemove", "--window", window, std::to_string(std::lround(7447 * pixelsPerTwip)),
           std::to_string(std::lround(847 * pixelsPerTwip)), "click", "1"});
    EXPECT_TRUE(Eventually([&] {
        const Rgb dot = x.Shot(scratch.Path()).At(cx, cy);
        return dot.r == 0 && dot.g == 0 && dot.b == 0;
    })) << "the Classic option took the click";
    lobby.Signal(SIGTERM);
    EXPECT_EQ(lobby.Wait(20s), 0) << lobby.Output();
    std::ifstream in(scratch.Path() / "settings.ini");
    std::stringstream text;
    text << in.rdbuf();
    seen.settings = text.str();
    return seen;
}

TEST(LobbyScale, ADisplayOfTwiceTheDensityShowsTheLobbyTwiceAsLargeInEveryPart) {
    const LobbySeen normal = ShowLobby(96);
    const LobbySeen dense = ShowLobby(192);
    // 8925 x 5055 twips: 595 x 337 pixels at 96 dots per inch, twice that at 192.
    EXPECT_EQ(normal.width, 595);
    EXPECT_EQ(normal.height, 337);
    EXPECT_EQ(dense.width, 1190);
    EXPECT_EQ(dense.height, 674);
    ASSERT_GT(normal.buttonFace.count, 0);
    const auto span = [](const Box& b) { return std::pair{b.right - b.left, b.bottom - b.top}; };
    const auto [w1, h1] = span(normal.buttonFace);
    const auto [w2, h2] = span(dense.buttonFace);
    EXPECT_NEAR(w2, 2 * w1, 4) << "the buttons and the list's header";
    EXPECT_NEAR(h2, 2 * h1, 4);
    const double captions = static_cast<double>(dense.captionPixels) / normal.captionPixels;
    EXPECT_GT(captions, 3.0) << "the captions' font, about four times the pixels: "
                             << normal.captionPixels << " and " << dense.captionPixels;
    EXPECT_LT(captions, 5.5);
    // The twips keep their meaning: the same place and size are saved on both displays.
    for (const LobbySeen* seen : {&normal, &dense}) {
        EXPECT_NE(seen->settings.find("ServerListLeft=1500\n"), std::string::npos)
            << seen->settings;
        EXPECT_NE(seen->settings.find("ServerListWidth=8925\n"), std::string::npos);
        EXPECT_NE(seen->settings.find("UseDirectX=0\n"), std::string::npos) << "the click's choice";
    }
}

}  // namespace
}  // namespace voidrun
