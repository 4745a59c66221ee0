// The game window's kept size: its file beside settings.ini, read back, and what is not a size.
#include "lobby/game_window_size_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "temp_folder.h"

namespace voidrun {
namespace {

using testing::ReadFile;
using testing::TempFolder;

TEST(GameWindowSizeFile, LiesBesideTheSettings) {
    EXPECT_EQ(GameWindowSizePath("/home/a/.config/voidrun/settings.ini"),
              "/home/a/.config/voidrun/game_window.ini");
    EXPECT_EQ(GameWindowSizePath("settings.ini"), "game_window.ini");
}

TEST(GameWindowSizeFile, AWrittenSizeReadsBackAndReplacesTheOldOneWhole) {
    TempFolder folder;
    const std::string path = folder / "game_window.ini";
    EXPECT_EQ(ReadGameWindowSize(path), std::nullopt) << "no file yet";
    ASSERT_TRUE(WriteGameWindowSize(path, {1280, 960, true}));
    EXPECT_EQ(ReadFile(path), "[GameWindow]\nWidth=1280\nHeight=960\nMaximised=-1\n");
    EXPECT_EQ(ReadGameWindowSize(path), (GameWindowSize{1280, 960, true}));
    ASSERT_TRUE(WriteGameWindowSize(path, {1024, 768, false}));
    EXPECT_EQ(ReadGameWindowSize(path), (GameWindowSize{1024, 768, false}));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()),
                            std::filesystem::directory_iterator()),
              1)
        << "no temporary file is left";
}

TEST(GameWindowSizeFile, OnlyAWholeSizeInBoundsIsTaken) {
    struct Case {
        const char* text;
        std::optional<GameWindowSize> size;
    };
    const Case cases[] = {
        {"[GameWindow]\r\nWidth=1000\r\nHeight=700\r\n", GameWindowSize{1000, 700, false}},
        {"Height=700\nWidth=1000\nMaximised=1\n", GameWindowSize{1000, 700, true}},
        {"[GameWindow]\nWidth=1000\n", std::nullopt},                // no height
        {"[GameWindow]\nWidth=99\nHeight=700\n", std::nullopt},      // too small to be a window
        {"[GameWindow]\nWidth=1000\nHeight=16385\n", std::nullopt},  // larger than any screen
        {"[GameWindow]\nWidth=10x0\nHeight=700\n", std::nullopt},
        {"[GameWindow]\nWidth=-1000\nHeight=700\n", std::nullopt},
        {"", std::nullopt},
    };
    TempFolder folder;
    const std::string path = folder / "game_window.ini";
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        testing::WriteFile(path, k.text);
        EXPECT_EQ(ReadGameWindowSize(path), k.size);
    }
}

TEST(GameWindowSizeFile, AFolderThatCannotTakeTheFileIsAFailure) {
    TempFolder folder;
    EXPECT_FALSE(WriteGameWindowSize(folder / "gone/game_window.ini", {1000, 700, false}));
    EXPECT_NE(errno, 0);
}

}  // namespace
}  // namespace voidrun
