// The settings file's INI reader and writer: creation, replacement in place, lookups, limits.
#include "lobby/ini_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "temp_folder.h"

namespace voidrun {
namespace {

using testing::ReadFile;
using testing::TempFolder;
using testing::WriteFile;

// Checks INIClass against real files, mostly by comparing the whole file text after a write, and
// ProfileNumber against a table of texts. The fixture names a settings.ini in a temporary folder
// but does not create it, so a test starts without a file unless it writes one. Tests reach a
// section through At, and since the values live in the file, what one INIClass object writes
// another can read.
class IniFile : public ::testing::Test {
  protected:
    void SetUp() override { ini.FileName = folder / "settings.ini"; }
    // Returns a copy with the section set; changing the copy's fields leaves the fixture's ini as
    // it was.
    INIClass At(const std::string& group) {
        INIClass section = ini;
        section.VarGroup = group;
        return section;
    }
    TempFolder folder;
    INIClass ini;
};

// Sections and keys are expected in the order they were first written, with plain line feeds in a
// file that did not exist before.
TEST_F(IniFile, AMissingFileGivesTheDefaultsAndTheFirstWritesCreateIt) {
    INIClass user = At("User");
    EXPECT_EQ(user.ReadVar("ForceIP", 7), 7);
    EXPECT_EQ(user.ReadString("Player", "Ace  "), "Ace") << "a default loses its trailing blanks";
    EXPECT_FALSE(std::filesystem::exists(ini.FileName)) << "reading creates nothing";

    user.WriteString("Player", "Bob");
    user.WriteVar("ForceIP", 1);
    At("Graphics").WriteVar("UseDirectX", -1);
    EXPECT_EQ(ReadFile(ini.FileName), "[User]\nPlayer=Bob\nForceIP=1\n[Graphics]\nUseDirectX=-1\n");
    EXPECT_EQ(user.ReadString("Player", ""), "Bob");
    EXPECT_EQ(At("Graphics").ReadVar("UseDirectX", 0), -1);
}

// The replaced line takes the caller's spelling and loses its blanks, while the header keeps its
// own "[user]". The same key under [Other] must stay untouched. New lines follow the file's CR LF
// ends.
TEST_F(IniFile, WritesReplaceKeysInPlaceAndKeepEveryOtherLine) {
    WriteFile(ini.FileName,
              "; written by hand\r\n"
              "[Windows]\r\n"
              "ServerListWidth = 9000\r\n"
              "Note without equals\r\n"
              "\r\n"
              "[user]\r\n"
              "  PLAYER =  Old Name  \r\n"
              "Game=Alpha\r\n"
              "\r\n"
              "[Other]\r\n"
              "Player=Not this one");
    At("User").WriteString("Player", "Bob");
    // A new key goes after the section's last non-blank line, so the blank line before [user]
    // still separates the two sections.
    At("Windows").WriteVar("ServerListHeight", 5055);
    // The new section lands at the end, and the last line, which had no line end, must get one
    // first or the header would be glued to it.
    At("List").WriteVar("PingWidth", 1440);
    EXPECT_EQ(ReadFile(ini.FileName),
              "; written by hand\r\n"
              "[Windows]\r\n"
              "ServerListWidth = 9000\r\n"
              "Note without equals\r\n"
              "ServerListHeight=5055\r\n"
              "\r\n"
              "[user]\r\n"
              "Player=Bob\r\n"
              "Game=Alpha\r\n"
              "\r\n"
              "[Other]\r\n"
              "Player=Not this one\r\n"
              "[List]\r\n"
              "PingWidth=1440\r\n");
}

// The file ends in a lone CR. Only the LF may be added to complete it: a full CR LF would leave
// "Alpha\r\r\n" and change a line that was not written to.
TEST_F(IniFile, AKeyAddedAfterALastLineWithoutItsLineFeedLeavesThatLineAlone) {
    WriteFile(ini.FileName, "[User]\r\nGame=Alpha\r");
    At("User").WriteString("IP", "1.2.3.4");
    EXPECT_EQ(ReadFile(ini.FileName), "[User]\r\nGame=Alpha\r\nIP=1.2.3.4\r\n");
    EXPECT_EQ(At("User").ReadString("Game", ""), "Alpha");
}

TEST_F(IniFile, LookupsIgnoreCaseAndBlanksAndDropOnePairOfQuotes) {
    WriteFile(ini.FileName,
              "Player=before any section\n"
              "[ USER ]\n"
              "player =  Bob Smith \t\n"
              "Game=\"Big Fight\"\n"
              "IP=' 10.0.0.1 '\n"
              "ListServer=\"half\n"
              "Player=second\n"
              "[User]\n"
              "Extra=only in the second section\n");
    INIClass user = At("user");
    EXPECT_EQ(user.ReadString("PLAYER", ""), "Bob Smith");
    EXPECT_EQ(user.ReadString("Game", ""), "Big Fight");
    EXPECT_EQ(user.ReadString("IP", ""), " 10.0.0.1 ");
    EXPECT_EQ(user.ReadString("ListServer", ""), "\"half");
    EXPECT_EQ(user.ReadString("Extra", "none"), "none") << "only the first section counts";
    EXPECT_EQ(At("Nowhere").ReadString("Player", "none"), "none");
}

// The limit applies to reading, not to storing: 300 characters are in the file and 259 come back.
// A value of exactly 259 is whole, and a default is cut the same way, 261 to 259.
TEST_F(IniFile, ATextValueComesBackAsItsFirst259Characters) {
    const std::string long300(300, 'x');
    INIClass user = At("User");
    user.WriteString("Player", long300);
    EXPECT_NE(ReadFile(ini.FileName).find(long300), std::string::npos) << "stored whole";
    EXPECT_EQ(user.ReadString("Player", ""), std::string(259, 'x'));
    user.WriteString("Game", std::string(259, 'y'));
    EXPECT_EQ(user.ReadString("Game", ""), std::string(259, 'y'));
    EXPECT_EQ(user.ReadString("Missing", std::string(261, 'z')), std::string(259, 'z'));
}

TEST_F(IniFile, EightBitTextTravelsUnchangedAndLineBreaksCannotAddLines) {
    INIClass user = At("User");
    // The hex escape ends after F6 because r is not a hex digit; a letter from a to f there would
    // be taken into it.
    user.WriteString("Player", "J\xF6rg \x80");
    EXPECT_EQ(user.ReadString("Player", ""), "J\xF6rg \x80");
    // Each line break turns into one blank, so "[Evil]" stays inside the value instead of starting
    // a section, as the last lookup confirms.
    user.WriteString("Game", "two\nlines\r[Evil]");
    EXPECT_EQ(user.ReadString("Game", ""), "two lines [Evil]");
    EXPECT_EQ(At("Evil").ReadString("Game", "none"), "none");
}

// Text without a leading number gives 0, not errReturn; "0x10" stops at the x and is 0 as well.
// errReturn serves for a missing value or one outside 16 bits, and is itself clamped: "70000" is
// out of range, so -40000 is taken and becomes -32768.
TEST(ProfileNumber, Cases) {
    struct Case {
        std::optional<std::string> text;
        int32_t errReturn;
        int16_t value;
    };
    const Case cases[] = {
        {"12", 5, 12},
        {"-1", 5, -1},
        {"+7", 5, 7},
        {"  42  ", 5, 42},
        {"12abc", 5, 12},
        {"yes", 5, 0},
        {"", 5, 0},
        {"-", 5, 0},
        {"0x10", 5, 0},
        {"32767", 5, 32767},
        {"-32768", 5, -32768},
        {"32768", 5, 5},
        {"-32769", 5, 5},
        {"99999999999999999999999", 5, 5},
        {std::nullopt, 5, 5},
        {std::nullopt, 40000, 32767},
        {"70000", -40000, -32768},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ProfileNumber(c.text, c.errReturn), c.value) << c.text.value_or("(missing)");
    }
}

TEST_F(IniFile, EveryWritePutsANewFileInPlaceAndLeavesNothingBeside) {
    INIClass user = At("User");
    user.WriteString("Player", "Bob");
    ASSERT_EQ(chmod(ini.FileName.c_str(), 0640), 0);
    struct stat before {};
    ASSERT_EQ(stat(ini.FileName.c_str(), &before), 0);
    user.WriteString("Player", "Ann");
    struct stat after {};
    ASSERT_EQ(stat(ini.FileName.c_str(), &after), 0);
    EXPECT_NE(before.st_ino, after.st_ino) << "renamed over, never rewritten in place";
    EXPECT_EQ(after.st_mode & 07777, 0640u) << "the file keeps its permissions";
    EXPECT_EQ(ReadFile(ini.FileName), "[User]\nPlayer=Ann\n");
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
        ++files;
    }
    EXPECT_EQ(files, 1) << "no temporary file is left behind";
}

// The writes report nothing the test could check, so a failed one is judged by what is on disk
// afterwards.
TEST_F(IniFile, AFileThatCannotBeWrittenStaysAsItWas) {
    INIClass nowhere = At("User");
    nowhere.FileName = folder / "no-such-folder/settings.ini";
    nowhere.WriteString("Player", "Bob");
    EXPECT_FALSE(std::filesystem::exists(folder / "no-such-folder"));

    // A settings.ini that is there but cannot be read (here a folder) is never replaced.
    std::filesystem::create_directory(ini.FileName);
    // This goes to the fixture's own path, now a folder, since only the copy above was pointed
    // elsewhere.
    At("User").WriteString("Player", "Bob");
    EXPECT_TRUE(std::filesystem::is_directory(ini.FileName));
    EXPECT_EQ(At("User").ReadString("Player", "none"), "none");
}

}  // namespace
}  // namespace voidrun
