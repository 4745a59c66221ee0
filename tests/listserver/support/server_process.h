// Runs the real voidrun-listserver on a free loopback port and keeps what it logs.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "child_process.h"

namespace voidrun::listserver::testing {

// The program under test, as the build put it.
std::string ListServerBinary();

class ServerProcess {
  public:
    // Starts the program with "--listen 127.0.0.1 --port 0 --db DB" and `extra` arguments (a
    // later --listen or --db wins), and waits for its "listening on" line (a minute at most, for
    // a loaded machine; it ends at once when the program exits). Check ok() afterwards.
    // `launcher`: a program and its arguments that run the server in turn (it is appended to
    // them), e.g. to start it as another user.
    explicit ServerProcess(const std::string& db, const std::vector<std::string>& extra = {},
                           const std::vector<std::string>& launcher = {});
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    bool ok() const { return port_ > 0; }
    int port() const { return port_; }
    // Sends the signal and waits for the exit: the exit code, or 128 + signal when killed by one.
    int Stop(int signal);
    // Everything the program has written to stdout and stderr.
    std::string Log() const;
    // Whether the log holds `text`, waiting for it up to 30 s: request lines are written in
    // batches, at least every 100 ms.
    bool Logged(const std::string& text) const;
    // The program's process id, found among this process's children; -1 when not running.
    int Pid() const;
    // Its resident memory in KiB (VmRSS), -1 when it cannot be read.
    long ResidentKb() const;

  private:
    std::unique_ptr<voidrun::testing::ChildProcess> child_;
    int port_ = -1;
};

// Runs the program with these arguments to its end (at most a minute): its exit code and its
// output. `launcher` as for ServerProcess.
struct RunResult {
    int exit_code = -1;
    std::string output;
};
RunResult RunListServer(const std::vector<std::string>& args,
                        const std::vector<std::string>& launcher = {});

}  // namespace voidrun::listserver::testing
