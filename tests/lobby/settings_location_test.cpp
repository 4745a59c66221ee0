// Where settings.ini lives: in the user's configuration folder for an installed program; run from
// its own folder, beside it while that can be written, else (and from then on) in the user's
// folder; and where the images are loaded from.
#include "lobby/settings_location.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "temp_folder.h"

namespace voidrun {
namespace {

using testing::TempFolder;
using testing::WriteFile;

// A folder that takes no new file whoever asks, the superuser included.
constexpr const char* kUnwritableFolder = "/proc/self";

// Checks which path SettingsFilePath picks for settings.ini, where the running program lies, and
// which folder the images come from. Each settings test starts from a temporary root holding an
// empty bin folder, then changes the SettingsPlace or adds files and asks again, so the answers
// depend on what is on disk at the time of the call. The image tests build a small usr/games tree
// and compare ImageFolder and RunsFromInstall before and after a ship.bmp is put in place.
class SettingsLocation : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directory(root / "bin");
        // The order is program folder, configuration folder, home folder. The last two are only
        // named here and not created, so a test can see whether the call makes them.
        place = {root / "bin", root / "config", root / "home"};
    }
    TempFolder root;
    SettingsPlace place;
};

TEST_F(SettingsLocation, BesideTheProgramWhenItsFolderCanBeWritten) {
    EXPECT_EQ(SettingsFilePath(place), root / "bin/settings.ini");
    EXPECT_FALSE(std::filesystem::exists(root / "config")) << "no folder made for nothing";
    // An iterator made without a path is the end iterator, so equality means that the folder is
    // empty.
    EXPECT_EQ(std::filesystem::directory_iterator(root / "bin"),
              std::filesystem::directory_iterator())
        << "the writability probe leaves nothing behind";
}

TEST_F(SettingsLocation, InTheUserFolderWhenTheProgramsFolderCannotBeWrittenWhichIsMadeForIt) {
    place.programFolder = kUnwritableFolder;
    EXPECT_EQ(SettingsFilePath(place), root / "config/voidrun/settings.ini");
    EXPECT_TRUE(std::filesystem::is_directory(root / "config/voidrun"));

    // Without a configuration folder the path goes through .config in the home folder, and the
    // missing folders are made on the way.
    place.xdgConfigHome.clear();
    EXPECT_EQ(SettingsFilePath(place), root / "home/.config/voidrun/settings.ini");
    EXPECT_TRUE(std::filesystem::is_directory(root / "home/.config/voidrun"));

    place.xdgConfigHome = "relative/config";  // not absolute: ignored, as the convention says
    EXPECT_EQ(SettingsFilePath(place), root / "home/.config/voidrun/settings.ini");

    // With neither folder known, the path beside the program is returned even though that place
    // cannot be written.
    place.home.clear();
    place.xdgConfigHome.clear();
    EXPECT_EQ(SettingsFilePath(place), std::string(kUnwritableFolder) + "/settings.ini")
        << "nowhere better to go";
}

TEST_F(SettingsLocation, AnInstalledProgramKeepsItInTheUserFolderEvenWhereItsFolderCanBeWritten) {
    // The bin folder can be written in this test, so the flag alone sends the file to the user's
    // folder.
    place.installed = true;
    EXPECT_EQ(SettingsFilePath(place), root / "config/voidrun/settings.ini");
    EXPECT_TRUE(std::filesystem::is_directory(root / "config/voidrun"));

    WriteFile(root / "bin/settings.ini", "[User]\nPlayer=Ann\n");
    EXPECT_EQ(SettingsFilePath(place), root / "config/voidrun/settings.ini")
        << "not even a file beside it draws it back";
    EXPECT_EQ(std::filesystem::directory_iterator(root / "bin")->path(), root / "bin/settings.ini")
        << "and no probe was made in its folder";
}

TEST_F(SettingsLocation, AFileInTheUserFolderIsUsedFromThenOnUnlessOneLivesBesideTheProgram) {
    std::filesystem::create_directories(root / "config/voidrun");
    WriteFile(root / "config/voidrun/settings.ini", "[User]\nPlayer=Bob\n");
    // The program's folder can still be written, but an existing file in the user's folder goes
    // before that.
    EXPECT_EQ(SettingsFilePath(place), root / "config/voidrun/settings.ini");

    WriteFile(root / "bin/settings.ini", "[User]\nPlayer=Ann\n");
    // With a file in both places, the one beside the program wins, so for a program that is not
    // installed the order is: file beside it, file in the user's folder, then whether its folder
    // can be written.
    EXPECT_EQ(SettingsFilePath(place), root / "bin/settings.ini");
}

TEST(ProgramFolder, IsTheFolderOfTheRunningProgram) {
    const std::filesystem::path folder = ProgramFolder();
    EXPECT_TRUE(folder.is_absolute());
    // The test program has to be built under the name lobby_tests for this to hold.
    EXPECT_TRUE(std::filesystem::exists(folder / "lobby_tests"));
}

TEST(ImageFolder, BesideTheProgramWhenItHoldsTheImagesElseTheDataFolder) {
    TempFolder root;
    const std::string games = root / "usr/games";
    std::filesystem::create_directories(games);
    const std::string data = BuiltDataFolder(games);
    EXPECT_TRUE(std::filesystem::path(data).is_absolute());
    EXPECT_EQ(std::filesystem::path(data), std::filesystem::path(data).lexically_normal())
        << "no .. left for the error messages";
    // The data folder has not been created, so it is returned as the fallback without having to
    // exist.
    EXPECT_EQ(ImageFolder(games), data);
    EXPECT_FALSE(HoldsImages(games));

    // Two bytes under the name ship.bmp are enough for the folder to count as holding the images.
    WriteFile(root / "usr/games/ship.bmp", "BM");
    EXPECT_TRUE(HoldsImages(games));
    EXPECT_EQ(ImageFolder(games), games);
}

TEST(RunsFromInstall, WhenTheImagesAreInTheDataFolderAndNotBesideTheProgram) {
    TempFolder root;
    const std::string games = root / "usr/games";
    std::filesystem::create_directories(games);
    const std::string data = BuiltDataFolder(games);
    if (!data.starts_with(root.Path().string())) {
        GTEST_SKIP() << "built for the absolute data folder " << data;
    }
    EXPECT_FALSE(RunsFromInstall(games)) << "a program copied somewhere alone";

    std::filesystem::create_directories(data);
    WriteFile(std::filesystem::path(data) / "ship.bmp", "BM");
    EXPECT_TRUE(RunsFromInstall(games));

    WriteFile(root / "usr/games/ship.bmp", "BM");
    EXPECT_FALSE(RunsFromInstall(games)) << "its own images beside it, as in the build tree";
}

}  // namespace
}  // namespace voidrun
