// Runs the real voidrun-listserver on a free loopback port, its log going to a file.
#include "server_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace voidrun::listserver::testing {

namespace {

using Clock = std::chrono::steady_clock;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

pid_t Spawn(const std::vector<std::string>& args, const std::string& log_file) {
    std::vector<std::string> argv_text{ListServerBinary()};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log_file.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

int ExitCode(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// Waits up to `limit` for the child to end; its exit code, or -1 if it is still running.
int WaitFor(pid_t pid, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (true) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) return ExitCode(status);
        if (done < 0 || Clock::now() >= deadline) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace

std::string ListServerBinary() {
    if (const char* from_env = std::getenv("VOIDRUN_LISTSERVER_BIN")) return from_env;
    return VOIDRUN_LISTSERVER_BIN;
}

ServerProcess::ServerProcess(const std::string& db, const std::string& log_file,
                             const std::vector<std::string>& extra)
    : log_file_(log_file) {
    std::vector<std::string> args{"--listen", "127.0.0.1", "--port", "0", "--db", db};
    args.insert(args.end(), extra.begin(), extra.end());
    // Only lines written from now on count: the file may hold an earlier run's log.
    const size_t skip = ReadFile(log_file).size();
    pid_ = Spawn(args, log_file);
    if (pid_ < 0) return;
    static const std::string listening = "listening on 127.0.0.1:";
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline) {
        const std::string text = ReadFile(log_file);
        const std::string fresh = text.size() > skip ? text.substr(skip) : "";
        if (const size_t at = fresh.find(listening); at != std::string::npos) {
            port_ = std::atoi(fresh.c_str() + at + listening.size());
            return;
        }
        if (WaitFor(pid_, std::chrono::milliseconds(0)) >= 0) {
            pid_ = -1;  // ended before listening
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

ServerProcess::~ServerProcess() {
    if (pid_ > 0) Stop(SIGKILL);
}

int ServerProcess::Stop(int signal) {
    if (pid_ <= 0) return -1;
    ::kill(pid_, signal);
    int code = WaitFor(pid_, std::chrono::seconds(10));
    if (code < 0) {
        // It did not stop when asked: that is the failure the caller sees.
        ::kill(pid_, SIGKILL);
        WaitFor(pid_, std::chrono::seconds(10));
    }
    pid_ = -1;
    port_ = -1;
    return code;
}

std::string ServerProcess::Log() const {
    return ReadFile(log_file_);
}

RunResult RunListServer(const std::vector<std::string>& args, const std::string& log_file) {
    RunResult result;
    const pid_t pid = Spawn(args, log_file);
    if (pid < 0) return result;
    result.exit_code = WaitFor(pid, std::chrono::seconds(10));
    if (result.exit_code < 0) {
        ::kill(pid, SIGKILL);
        WaitFor(pid, std::chrono::seconds(10));
    }
    result.output = ReadFile(log_file);
    return result;
}

}  // namespace voidrun::listserver::testing
