// The real program without arguments opens the lobby; SIGINT and SIGTERM close it like its close
// box: the settings are saved beside the program and the exit code is 0.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "child_process.h"
#include "temp_folder.h"

namespace voidrun {
namespace {

using namespace std::chrono_literals;
using testing::ChildProcess;

const std::vector<std::string> kHeadless = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};

// A copy of the program in a folder of its own, so that its settings.ini is the test's.
class ProgramCopy {
  public:
    ProgramCopy() { std::filesystem::copy_file(VOIDRUN_BINARY, folder_.Path() / "voidrun"); }
    std::string Program() const { return folder_ / "voidrun"; }
    std::string Settings() const { return testing::ReadFile(folder_ / "settings.ini"); }

  private:
    testing::TempFolder folder_{"lobby"};
};

TEST(LobbyProgram, ASignalClosesTheLobbyWithItsSettingsSaved) {
    // Every refresh also looks for games on the local network, by broadcast: the lobby runs in a
    // network namespace of its own, where its datagrams reach nobody.
    if (geteuid() != 0 || !std::filesystem::exists("/usr/bin/unshare")) {
        GTEST_SKIP() << "needs root and unshare for a network namespace";
    }
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        ProgramCopy copy;
        ChildProcess child("/usr/bin/unshare", {"--net", copy.Program()}, kHeadless);
        ASSERT_TRUE(child.Started());
        // Nothing answers on the list server's port here: the lobby's first refresh says so
        // (on stderr, there being no display for the box) and the lobby waits for the user.
        ASSERT_TRUE(child.WaitForOutput(
            [](const std::string& out) {
                return out.find("Voidrun: Could not connect.") != std::string::npos;
            },
            15s))
            << child.Output();
        child.Signal(signal);
        EXPECT_EQ(child.Wait(10s), 0) << child.Output();
        const std::string saved = copy.Settings();
        for (const char* key :
             {"[Windows]\nServerListWidth=8925\nServerListHeight=5055\n", "[List]\n",
              "GameNameWidth=1440\n", "[Graphics]\nUseDirectX=0\nFullScreen=0\n",
              "[User]\nListServer=localhost/listserver.php\n", "ForceIP=0\n"}) {
            EXPECT_NE(saved.find(key), std::string::npos) << key << " in\n" << saved;
        }
    }
}

}  // namespace
}  // namespace voidrun
