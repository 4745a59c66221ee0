// Runs a real program of the build as a child process and reads its stderr, for end-to-end tests.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace voidrun::testing {

class ChildProcess {
  public:
    // Starts `program` with `args`; its stderr (and stdout) are collected; extra environment
    // entries are added to the test's own.
    ChildProcess(const std::string& program, const std::vector<std::string>& args,
                 const std::vector<std::string>& extraEnv = {}) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
        std::vector<std::string> argStore{program};
        argStore.insert(argStore.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : argStore) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> envStore(extraEnv);
        for (char** e = environ; *e != nullptr; ++e) envStore.emplace_back(*e);
        std::vector<char*> envp;
        for (auto& e : envStore) envp.push_back(e.data());
        envp.push_back(nullptr);
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        out_ = fds[0];
        fcntl(out_, F_SETFL, O_NONBLOCK);
    }
    ~ChildProcess() {
        if (pid_ > 0 && !exitCode_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) close(out_);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return pid_ > 0; }
    void Signal(int signal) {
        if (pid_ > 0) kill(pid_, signal);
    }
    // Everything the child wrote so far.
    const std::string& Output() {
        Drain(0);
        return output_;
    }
    // Waits up to `timeout` for `predicate` over the output so far; true when it held.
    bool WaitForOutput(const std::function<bool(const std::string&)>& predicate,
                       std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (true) {
            Drain(20);
            if (predicate(output_)) return true;
            if (std::chrono::steady_clock::now() >= deadline) return false;
            if (Exited(0)) {
                Drain(0);
                return predicate(output_);
            }
        }
    }
    // Waits up to `timeout` for the child to end; its exit code, or 128 + signal.
    std::optional<int> Wait(std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!Exited(0)) {
            if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
            Drain(20);
        }
        Drain(0);
        return exitCode_;
    }

  private:
    bool Exited(int) {
        if (exitCode_) return true;
        int status = 0;
        if (pid_ <= 0) return true;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return true;
        }
        return false;
    }
    void Drain(int waitMs) {
        if (out_ < 0) return;
        pollfd p{out_, POLLIN, 0};
        if (poll(&p, 1, waitMs) <= 0) return;
        char buffer[4096];
        ssize_t n;
        while ((n = read(out_, buffer, sizeof buffer)) > 0)
            output_.append(buffer, static_cast<size_t>(n));
    }

    pid_t pid_ = -1;
    int out_ = -1;
    std::string output_;
    std::optional<int> exitCode_;
};

}  // namespace voidrun::testing
