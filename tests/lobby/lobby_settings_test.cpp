// The lobby's fifteen stored choices: defaults, the written file, and reading odd values.
#include "lobby/lobby_settings.h"

#include <gtest/gtest.h>

#include "temp_folder.h"

namespace voidrun {
namespace {

using testing::ReadFile;
using testing::TempFolder;
using testing::WriteFile;

// Checks how the lobby's choices travel to settings.ini and back. SetUp points one INIClass at a
// file in a temporary folder; the tests then load from it, either after SaveLobbySettings or after
// putting odd text there with WriteFile. LoadLobbySettings also takes the settings in use: a key
// missing from the file falls back to them or to a fixed default, depending on the key, and the
// tests give values that tell the two apart.
class LobbySettingsFile : public ::testing::Test {
  protected:
    void SetUp() override { ini.FileName = folder / "settings.ini"; }
    TempFolder folder;
    INIClass ini;
};

TEST_F(LobbySettingsFile, WithoutAFileTheWindowKeepsItsDesignAndTheFixedDefaultsApply) {
    LobbySettings current;  // the window as designed, centred on the screen
    // No file exists yet, so 4500 and 3000 in the result can only have been carried over from
    // current.
    current.ServerListLeft = 4500;
    current.ServerListTop = 3000;
    current.ForceIP = true;
    current.IP = "10.9.8.7";
    current.UseDirectX = false;  // these four have defaults of their own
    current.FullScreen = true;
    current.Player = "Left over";
    current.Game = "Left over";

    const LobbySettings loaded = LoadLobbySettings(ini, current);
    EXPECT_EQ(loaded.ServerListWidth, 8925);
    EXPECT_EQ(loaded.ServerListHeight, 5055);
    EXPECT_EQ(loaded.ServerListLeft, 4500);
    EXPECT_EQ(loaded.ServerListTop, 3000);
    EXPECT_EQ(loaded.GameNameWidth, 1440);
    EXPECT_EQ(loaded.PlayersWidth, 1440);
    EXPECT_EQ(loaded.PingWidth, 1440);
    EXPECT_EQ(loaded.HostWidth, 1440);
    // Current says false here, so true shows the fixed default winning over it. FullScreen, Player
    // and Game go the same way, while ForceIP and IP are carried over.
    EXPECT_TRUE(loaded.UseDirectX);
    EXPECT_FALSE(loaded.FullScreen);
    EXPECT_EQ(loaded.ListServer, "localhost/listserver.php");
    EXPECT_EQ(loaded.Player, "");
    EXPECT_EQ(loaded.Game, "");
    EXPECT_TRUE(loaded.ForceIP);
    EXPECT_EQ(loaded.IP, "10.9.8.7");
}

TEST_F(LobbySettingsFile, SavingWritesAllFifteenKeysInOrderAndReadsBackTheSame) {
    LobbySettings s;
    s.ServerListLeft = 1500;
    s.ServerListTop = -300;
    s.HostWidth = 2000;
    s.UseDirectX = false;
    s.FullScreen = true;
    s.ListServer = "http://Lists.Example/ls.php";
    s.Player = "  Bob  ";
    s.Game = "Red-Team";
    s.ForceIP = true;
    s.IP = " 10.0.0.5 ";
    SaveLobbySettings(ini, s);
    // The whole text is compared, so sections, key order and spelling all count. FullScreen is
    // written as -1 when true but ForceIP as 1, Player and IP lose their outer spaces, and the
    // dash drops out of Red-Team.
    EXPECT_EQ(ReadFile(ini.FileName),
              "[Windows]\n"
              "ServerListWidth=8925\n"
              "ServerListHeight=5055\n"
              "ServerListLeft=1500\n"
              "ServerListTop=-300\n"
              "[List]\n"
              "GameNameWidth=1440\n"
              "PlayersWidth=1440\n"
              "PingWidth=1440\n"
              "HostWidth=2000\n"
              "[Graphics]\n"
              "UseDirectX=0\n"
              "FullScreen=-1\n"
              "[User]\n"
              "ListServer=http://Lists.Example/ls.php\n"
              "Player=Bob\n"
              "Game=RedTeam\n"
              "ForceIP=1\n"
              "IP=10.0.0.5\n");

    // The fallback holds plain defaults, so a value such as HostWidth 2000 instead of 1440 must
    // come from the file.
    const LobbySettings loaded = LoadLobbySettings(ini, LobbySettings{});
    EXPECT_EQ(loaded.ServerListTop, -300);
    EXPECT_EQ(loaded.HostWidth, 2000);
    EXPECT_FALSE(loaded.UseDirectX);
    EXPECT_TRUE(loaded.FullScreen) << "the window's option rules come after reading";
    EXPECT_EQ(loaded.ListServer, s.ListServer);
    EXPECT_EQ(loaded.Player, "Bob");
    EXPECT_EQ(loaded.Game, "RedTeam");
    EXPECT_TRUE(loaded.ForceIP);
    EXPECT_EQ(loaded.IP, "10.0.0.5");

    // A second save rewrites the same keys where they are.
    s.Player = "Ann";
    SaveLobbySettings(ini, s);
    EXPECT_EQ(LoadLobbySettings(ini, LobbySettings{}).Player, "Ann");
    // The old name has to be gone altogether; a second Player line added after the first would
    // leave Bob in the file.
    EXPECT_EQ(ReadFile(ini.FileName).find("Bob"), std::string::npos);
}

TEST_F(LobbySettingsFile, OddValuesReadAsTheyMayBeMeant) {
    WriteFile(ini.FileName,
              "[Windows]\n"
              "ServerListWidth=40000\n"  // too far for 16 bits: the window keeps its width
              "ServerListLeft=40000\n"   // beyond 16 bits: a place on a second screen
              "ServerListTop=abc\n"      // not a number: 0
              "[Graphics]\n"
              "UseDirectX=yes\n"  // not a number: 0, Classic
              "FullScreen=2\n"
              "[User]\n"
              "ForceIP=2\n"  // any number but 0 ticks the box
              "Player=" +
                  std::string(300, 'p') + "\n");
    LobbySettings current;
    current.ServerListLeft = 4200;
    const LobbySettings loaded = LoadLobbySettings(ini, current);
    // 40000 is above 32767, the largest signed 16-bit number, so the width falls back to the one
    // in current. The same number is accepted for ServerListLeft, which has a wider range.
    EXPECT_EQ(loaded.ServerListWidth, 8925);
    EXPECT_EQ(loaded.ServerListLeft, 40000);
    // Text that is no number counts as 0 and does not bring back the fallback, unlike a number
    // that is out of range.
    EXPECT_EQ(loaded.ServerListTop, 0);
    EXPECT_FALSE(loaded.UseDirectX);
    EXPECT_TRUE(loaded.FullScreen);
    EXPECT_TRUE(loaded.ForceIP);
    // Of the 300 letters written, the first 259 are kept.
    EXPECT_EQ(loaded.Player, std::string(259, 'p'));
}

TEST_F(LobbySettingsFile, TheWindowsPlaceIsReadInFullOnAnyScreen) {
    struct Case {
        const char* text;
        int32_t read;
    };
    // The rows stand on both sides of two limits: 32767 and 32768 around 16 bits, 2147483647 and
    // 2147483648 around 32 bits. Only the last of these four is refused and gives the fallback of
    // 4200.
    const Case cases[] = {{"32767", 32767},
                          {"32768", 32768},
                          {"37500", 37500},
                          {"-20000", -20000},
                          {"2147483647", 2147483647},
                          {"2147483648", 4200},  // beyond 32 bits: where it is
                          {"x", 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        WriteFile(ini.FileName, std::string("[Windows]\nServerListLeft=") + k.text +
                                    "\nServerListTop=" + k.text + "\n");
        LobbySettings current;
        current.ServerListLeft = 4200;
        current.ServerListTop = 4200;
        const LobbySettings loaded = LoadLobbySettings(ini, current);
        EXPECT_EQ(loaded.ServerListLeft, k.read);
        EXPECT_EQ(loaded.ServerListTop, k.read);
        // What is read is written back as it was.
        SaveLobbySettings(ini, loaded);
        // Two rows are left out because their text is not what was read: 2147483648 became 4200
        // and x became 0, so the save writes those numbers instead.
        if (k.read != 4200 && k.read != 0) {
            // The line break at the end makes the number match in full, so a longer one with the
            // same first digits would not pass.
            EXPECT_NE(ReadFile(ini.FileName).find(std::string("ServerListLeft=") + k.text + "\n"),
                      std::string::npos);
        }
    }
}

}  // namespace
}  // namespace voidrun
