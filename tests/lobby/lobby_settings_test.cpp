// The lobby's fifteen stored choices: defaults, the written file, reading odd values, and the
// file's sizes, line ends, leftovers and failures.
#include "lobby/lobby_settings.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "lobby/lobby_controls.h"
#include "lobby/settings_file.h"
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

TEST_F(LobbySettingsFile, TheControlsGiveEveryChoice) {
    using C = LobbyControl;
    LobbyControls controls;
    controls.window = {1500, -300, 9000, 6000};
    controls.columns[0].width = 100;
    controls.columns[1].width = 200;
    controls.columns[2].width = 300;
    controls.columns[3].width = 400;
    controls[C::optDX8].value = false;
    controls[C::optFullScreen].value = true;
    controls[C::txtListServerAddr].text = " lists.example/ls.php ";
    controls[C::txtPlayer].text = "Bob";
    controls[C::txtGame].text = "Red";
    controls[C::chkForceIP].value = true;
    controls[C::txtIP].text = "10.0.0.5";
    const LobbySettings s = LobbySettingsOf(controls);
    EXPECT_EQ(s.ServerListLeft, 1500);
    EXPECT_EQ(s.ServerListTop, -300);
    EXPECT_EQ(s.ServerListWidth, 9000);
    EXPECT_EQ(s.ServerListHeight, 6000);
    EXPECT_EQ(s.GameNameWidth, 100);
    EXPECT_EQ(s.PlayersWidth, 200);
    EXPECT_EQ(s.PingWidth, 300);
    EXPECT_EQ(s.HostWidth, 400);
    EXPECT_FALSE(s.UseDirectX);
    EXPECT_TRUE(s.FullScreen);
    EXPECT_EQ(s.ListServer, " lists.example/ls.php ");
    EXPECT_EQ(s.Player, "Bob");
    EXPECT_EQ(s.Game, "Red");
    EXPECT_TRUE(s.ForceIP);
    EXPECT_EQ(s.IP, "10.0.0.5");
}

TEST_F(LobbySettingsFile, ASaveKeepsTheFilesOtherLinesAndChangesKeysWhereTheyStand) {
    WriteFile(ini.FileName,
              "; my notes\n"
              "[User]\n"
              "Player=Old\n"
              "Colour=blue\n"
              "[Mine]\n"
              "Key=value\n");
    LobbySettings s;
    s.Player = "New";
    ASSERT_TRUE(SaveLobbySettings(ini, s));
    // Keys that are there change where they stand, missing keys go after their section's last
    // line, missing sections at the end.
    EXPECT_EQ(ReadFile(ini.FileName),
              "; my notes\n"
              "[User]\n"
              "Player=New\n"
              "Colour=blue\n"
              "ListServer=localhost/listserver.php\n"
              "Game=\n"
              "ForceIP=0\n"
              "IP=\n"
              "[Mine]\n"
              "Key=value\n"
              "[Windows]\n"
              "ServerListWidth=8925\n"
              "ServerListHeight=5055\n"
              "ServerListLeft=0\n"
              "ServerListTop=0\n"
              "[List]\n"
              "GameNameWidth=1440\n"
              "PlayersWidth=1440\n"
              "PingWidth=1440\n"
              "HostWidth=1440\n"
              "[Graphics]\n"
              "UseDirectX=-1\n"
              "FullScreen=0\n");
}

// Line ends of every kind, and a byte order mark, as editors on other systems leave them.
TEST_F(LobbySettingsFile, EveryLineEndAndAByteOrderMarkAreReadAndKept) {
    struct Case {
        const char* name;
        const char* bom;
        const char* end;
    };
    const Case cases[] = {{"LF", "", "\n"},
                          {"CRLF", "", "\r\n"},
                          {"CR", "", "\r"},
                          {"BOM and LF", "\xEF\xBB\xBF", "\n"},
                          {"BOM and CRLF", "\xEF\xBB\xBF", "\r\n"},
                          {"BOM and CR", "\xEF\xBB\xBF", "\r"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string e = c.end;
        WriteFile(ini.FileName, c.bom + ("[Windows]" + e + "ServerListLeft=1500" + e + "[User]" +
                                         e + "Player=Bob" + e + "Game=Red Team" + e));
        const LobbySettings loaded = LoadLobbySettings(ini, LobbySettings{});
        EXPECT_EQ(loaded.ServerListLeft, 1500);
        EXPECT_EQ(loaded.Player, "Bob");
        EXPECT_EQ(loaded.Game, "Red Team");

        ASSERT_TRUE(SaveLobbySettings(ini, loaded));
        const std::string saved = ReadFile(ini.FileName);
        EXPECT_TRUE(saved.starts_with(std::string(c.bom) + "[Windows]" + e)) << saved;
        // One set of keys, each line ending as the file's lines do.
        std::size_t lines = 0;
        for (std::size_t at = saved.find(e); at != std::string::npos; at = saved.find(e, at + 1)) {
            ++lines;
        }
        EXPECT_EQ(lines, 19u) << "4 section lines and 15 keys: " << saved;
        EXPECT_EQ(saved.find("\xEF\xBB\xBF", 1), std::string::npos);
        if (e != "\r\n") {
            EXPECT_EQ(saved.find(e == "\n" ? '\r' : '\n'), std::string::npos) << saved;
        }
        EXPECT_EQ(LoadLobbySettings(ini, LobbySettings{}).Player, "Bob");
    }
}

TEST_F(LobbySettingsFile, AFileOverAMegabyteIsNeitherReadNorReplaced) {
    const std::string keys = "[User]\nPlayer=Bob\n[Notes]\n";
    const auto fill = [&](std::size_t size) {
        return keys + "; " + std::string(size - keys.size() - 3, 'n') + "\n";
    };
    // Up to the limit the file is the program's own.
    WriteFile(ini.FileName, fill(kMaxSettingsFileBytes));
    EXPECT_EQ(LoadLobbySettings(ini, LobbySettings{}).Player, "Bob");

    const std::string huge = fill(kMaxSettingsFileBytes + 1);
    WriteFile(ini.FileName, huge);
    struct stat before {};
    ASSERT_EQ(stat(ini.FileName.c_str(), &before), 0);
    ::testing::internal::CaptureStderr();
    LobbySettings current;
    current.ServerListLeft = 4200;
    const LobbySettings loaded = LoadLobbySettings(ini, current);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(loaded.Player, "") << "the defaults, not the file's values";
    EXPECT_EQ(loaded.ServerListLeft, 4200);
    EXPECT_NE(said.find("not read"), std::string::npos) << said;
    EXPECT_NE(said.find(ini.FileName), std::string::npos) << said;

    ::testing::internal::CaptureStderr();
    const LobbySettingsSave save = SaveLobbySettings(ini, loaded);
    const std::string saidOnSave = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(save);
    EXPECT_FALSE(save.problem.empty());
    EXPECT_NE(saidOnSave.find("not saved"), std::string::npos) << saidOnSave;
    struct stat after {};
    ASSERT_EQ(stat(ini.FileName.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the user's file is never replaced";
    EXPECT_EQ(ReadFile(ini.FileName), huge);
}

TEST_F(LobbySettingsFile, StartClearsTheTemporariesOfDeadWritersAlone) {
    // A process id that is free for certain: a child that has ended and been waited for.
    const pid_t dead = fork();
    ASSERT_GE(dead, 0);
    if (dead == 0) _exit(0);
    ASSERT_EQ(waitpid(dead, nullptr, 0), dead);
    const std::string alive = std::to_string(getppid());
    const std::string mine = std::to_string(getpid());
    const std::string gone = std::to_string(dead);
    const std::string kept[] = {
        "settings.ini.tmp-" + alive + "-0",  // a live writer may still rename it
        "settings.ini.tmp-" + mine + "-7",   // this process's own
        "settings.ini.tmp-" + gone,          // not a name the writer makes
        "settings.ini.tmp-x" + gone + "-0", "other.ini.tmp-" + gone + "-0",
    };
    const std::string removed[] = {"settings.ini.tmp-" + gone + "-0",
                                   "settings.ini.tmp-" + gone + "-12"};
    for (const std::string& name : kept) WriteFile(folder / name, "[User]\n");
    for (const std::string& name : removed) WriteFile(folder / name, "[User]\n");
    WriteFile(ini.FileName, "[User]\nPlayer=Bob\n");

    EXPECT_EQ(LoadLobbySettings(ini, LobbySettings{}).Player, "Bob");
    for (const std::string& name : kept)
        EXPECT_TRUE(std::filesystem::exists(folder / name)) << name;
    for (const std::string& name : removed) {
        EXPECT_FALSE(std::filesystem::exists(folder / name)) << name;
    }
}

TEST_F(LobbySettingsFile, ASaveThatCannotBeWrittenSaysSo) {
    WriteFile(folder / "a-file", "");
    const std::string paths[] = {
        folder / "a-file/settings.ini",  // its folder is a file
        "/proc/self/settings.ini",       // a folder that takes no file, the superuser's neither
    };
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        ini.FileName = path;
        ::testing::internal::CaptureStderr();
        const LobbySettingsSave save = SaveLobbySettings(ini, LobbySettings{});
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_FALSE(save);
        EXPECT_FALSE(save.problem.empty());
        EXPECT_NE(said.find("not saved to " + path), std::string::npos) << said;
    }
}

// A full disk and a read-only one, as file systems of their own in a mount namespace of this
// test's own (so it needs root).
TEST_F(LobbySettingsFile, ASaveOnAFullOrReadOnlyDiskFailsAndLeavesTheFileAsItWas) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root for a mount namespace";
    // The mounts are made in a child, whose namespace goes with it.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const auto check = [](bool ok, int code) {
            if (!ok) _exit(code);
        };
        check(unshare(CLONE_NEWNS) == 0, 10);
        check(mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0, 11);
        const std::string disk = folder / "disk";
        std::filesystem::create_directory(disk);
        const std::string file = disk + "/settings.ini";
        const std::string old = "[User]\nPlayer=Old\n";
        LobbySettings s;
        s.Player = "New";
        INIClass onDisk;
        onDisk.FileName = file;
        for (const bool readOnly : {false, true}) {
            check(mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") == 0, 12);
            WriteFile(file, old);
            if (readOnly) {
                check(mount(nullptr, disk.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0,
                      13);
            } else {
                // Filled to the last byte.
                const int fd = open((disk + "/filler").c_str(), O_WRONLY | O_CREAT, 0600);
                const std::string block(4096, 'f');
                while (write(fd, block.data(), block.size()) > 0) {
                }
                while (write(fd, block.data(), 1) > 0) {
                }
                close(fd);
            }
            const LobbySettingsSave save = SaveLobbySettings(onDisk, s);
            check(!save && !save.problem.empty(), readOnly ? 20 : 21);
            check(ReadFile(file) == old, readOnly ? 22 : 23);
            int files = 0;
            for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(disk)) {
                ++files;
            }
            check(files == (readOnly ? 1 : 2), readOnly ? 24 : 25);  // no temporary left
            check(umount(disk.c_str()) == 0, 14);
        }
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10-14: setting up the mounts failed; 2x: a check failed";
}

}  // namespace
}  // namespace voidrun
