// Runs the real voidrun-listserver on a free loopback port and keeps what it logs.
#include "server_process.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace voidrun::listserver::testing {

namespace {

using namespace std::chrono_literals;

// Starts the server binary as a child process, learns its port from its output, and inspects or
// ends it for the tests. The ServerProcess constructor builds the argument list, has the child
// launched directly or behind a launcher, and waits for the listening line. The port it reads
// there doubles as the running flag: Stop and Pid return -1 while it is not positive, and
// ResidentKb relies on Pid. RunListServer takes the shorter path for runs expected to end by
// themselves.
std::unique_ptr<voidrun::testing::ChildProcess> Spawn(const std::vector<std::string>& args,
                                                      std::vector<std::string> launcher = {}) {
    if (launcher.empty()) {
        return std::make_unique<voidrun::testing::ChildProcess>(ListServerBinary(), args);
    }
    const std::string program = launcher.front();
    launcher.erase(launcher.begin());
    launcher.push_back(ListServerBinary());
    launcher.insert(launcher.end(), args.begin(), args.end());
    return std::make_unique<voidrun::testing::ChildProcess>(program, launcher);
}

}  // namespace

std::string ListServerBinary() {
    // The environment variable, when set, wins over the path compiled in through the macro of the
    // same name.
    if (const char* from_env = std::getenv("VOIDRUN_LISTSERVER_BIN")) return from_env;
    return VOIDRUN_LISTSERVER_BIN;
}

ServerProcess::ServerProcess(const std::string& db, const std::vector<std::string>& extra,
                             const std::vector<std::string>& launcher) {
    std::vector<std::string> args{"--listen", "127.0.0.1", "--port", "0", "--db", db};
    args.insert(args.end(), extra.begin(), extra.end());
    child_ = Spawn(args, launcher);
    if (!child_->Started()) return;
    // "listening on ADDRESS:PORT, ..." (an IPv6 address in brackets).
    static const std::string listening = "listening on ";
    const bool up = child_->WaitForOutput(
        [](const std::string& out) {
            const size_t at = out.find(listening);
            return at != std::string::npos && out.find(", ", at) != std::string::npos;
        },
        60s);
    if (!up) return;
    const std::string& out = child_->Output();
    const size_t at = out.find(listening);
    const size_t colon = out.rfind(':', out.find(", ", at));
    port_ = std::atoi(out.c_str() + colon + 1);
}

ServerProcess::~ServerProcess() = default;

int ServerProcess::Stop(int signal) {
    if (port_ <= 0) return -1;
    // Cleared before the signal goes out, so ok() turns false and a second Stop returns -1 without
    // signalling again.
    port_ = -1;
    child_->Signal(signal);
    if (const std::optional<int> code = child_->Wait(10s)) return *code;
    // It did not stop when asked: that is the failure the caller sees.
    child_->Signal(SIGKILL);
    child_->Wait(10s);
    return -1;
}

std::string ServerProcess::Log() const {
    return child_->Output();
}

bool ServerProcess::Logged(const std::string& text) const {
    return child_->WaitForOutput(
        [&](const std::string& out) { return out.find(text) != std::string::npos; }, 30s);
}

int ServerProcess::Pid() const {
    if (port_ <= 0) return -1;
    // The child's stat line: "pid (comm) state ppid ..."; comm is cut to 15 characters.
    DIR* proc = ::opendir("/proc");
    if (!proc) return -1;
    int found = -1;
    while (const dirent* e = ::readdir(proc)) {
        const int pid = std::atoi(e->d_name);
        // Entries such as "self" convert to 0 and are passed over.
        if (pid <= 0) continue;
        std::ifstream stat("/proc/" + std::string(e->d_name) + "/stat");
        std::string line;
        std::getline(stat, line);
        // The name in brackets may itself hold a ")", so the fields are counted from the last one.
        // A process that ended since readdir leaves the line empty and is skipped here.
        const size_t close = line.rfind(')');
        if (close == std::string::npos || line.find("(voidrun-listser") == std::string::npos) {
            continue;
        }
        std::istringstream rest(line.substr(close + 1));
        std::string state;
        int ppid = 0;
        rest >> state >> ppid;
        if (ppid == ::getpid()) found = pid;
    }
    ::closedir(proc);
    return found;
}

long ServerProcess::ResidentKb() const {
    const int pid = Pid();
    if (pid <= 0) return -1;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        // "VmRSS:" is 6 characters long; atol then skips the blanks and stops before the unit.
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return -1;
}

RunResult RunListServer(const std::vector<std::string>& args,
                        const std::vector<std::string>& launcher) {
    RunResult result;
    const auto child = Spawn(args, launcher);
    if (!child->Started()) return result;
    if (const std::optional<int> code = child->Wait(60s)) result.exit_code = *code;
    result.output = child->Output();
    return result;
}

}  // namespace voidrun::listserver::testing
