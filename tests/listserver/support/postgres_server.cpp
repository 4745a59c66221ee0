// A private PostgreSQL server for the tests: initdb into a temporary folder, started by pg_ctl
// on a socket in that folder (no TCP port at all), run as an unprivileged user when the tests
// run as root. Logins need a password, which only a password file gives.
#include "support/postgres_server.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "child_process.h"

namespace voidrun::listserver::testing {

namespace {

using namespace std::chrono_literals;

struct Ran {
    int code = -1;
    std::string output;
};

Ran RunProgram(const std::string& program, const std::vector<std::string>& args) {
    voidrun::testing::ChildProcess child(program, args);
    Ran ran;
    if (!child.Started()) return ran;
    if (const std::optional<int> code = child.Wait(60s)) ran.code = *code;
    ran.output = child.Output();
    return ran;
}

// The server's programs refuse to run as root: then they run as nobody.
Ran RunAsServerUser(const std::vector<std::string>& args, bool as_nobody) {
    if (!as_nobody) return RunProgram(args.front(), {args.begin() + 1, args.end()});
    std::vector<std::string> wrapped{"--reuid=nobody", "--regid=nogroup", "--clear-groups"};
    wrapped.insert(wrapped.end(), args.begin(), args.end());
    return RunProgram("/usr/bin/setpriv", wrapped);
}

// The newest installed server's programs.
std::string FindBinaries() {
    std::string best;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", ignored)) {
        const std::string bin = entry.path().string() + "/bin";
        if (::access((bin + "/initdb").c_str(), X_OK) == 0 &&
            ::access((bin + "/pg_ctl").c_str(), X_OK) == 0 && bin > best) {
            best = bin;
        }
    }
    return best;
}

std::string& Reason() {
    static std::string reason;
    return reason;
}

}  // namespace

PostgresServer* PostgresServer::Shared() {
    static std::unique_ptr<PostgresServer> server = [] {
        std::unique_ptr<PostgresServer> s(new PostgresServer);
        if (!s->Init(&Reason())) s.reset();
        return s;
    }();
    return server.get();
}

const std::string& PostgresServer::SkipReason() {
    return Reason();
}

bool PostgresServer::Init(std::string* why) {
    bin_ = FindBinaries();
    if (bin_.empty()) {
        *why = "PostgreSQL's server programs are not installed (Debian package postgresql)";
        return false;
    }
    dir_ = std::make_unique<voidrun::testing::TempFolder>();
    const std::string root = dir_->File("");
    data_ = dir_->File("data");
    socket_dir_ = dir_->File("socket");
    log_ = dir_->File("server.log");
    std::filesystem::create_directory(socket_dir_);
    // The server refuses to run as root: it runs as nobody, who must own its folders. The list
    // servers, switching to nobody too, must reach the socket and read the password file.
    as_nobody_ = ::geteuid() == 0;
    const passwd* nobody = as_nobody_ ? ::getpwnam("nobody") : nullptr;
    if (as_nobody_ && !nobody) {
        *why = "no user nobody to run PostgreSQL as";
        return false;
    }
    ::chmod(root.c_str(), 0755);
    const std::string pwfile = dir_->File("initdb-password");
    std::ofstream(pwfile) << password_ << "\n";
    pgpass_ = dir_->File("pgpass");
    std::ofstream(pgpass_) << socket_dir_ << ":*:*:voidrun:" << password_ << "\n";
    ::chmod(pgpass_.c_str(), 0600);
    if (nobody) {
        for (const std::string& p : {root, socket_dir_, pwfile, pgpass_}) {
            if (::chown(p.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) {
                *why = "cannot hand " + p + " to nobody";
                return false;
            }
        }
    }
    ::setenv("PGPASSFILE", pgpass_.c_str(), 1);
    std::vector<std::string> args{
        bin_ + "/initdb", "-D",       data_,  "-U",        "voidrun", "-A",
        "scram-sha-256",  "--pwfile", pwfile, "--no-sync", "-E",      "UTF8"};
    Ran init = RunAsServerUser(args, as_nobody_);
    if (init.code != 0) {
        *why = "initdb failed: " + init.output;
        return false;
    }
    if (!Start()) {
        std::ifstream log(log_);
        *why = "pg_ctl start failed: " + std::string(std::istreambuf_iterator<char>(log), {});
        return false;
    }
    return true;
}

bool PostgresServer::Start() {
    // No fsync: the data lives as long as the test program; small shared memory, no TCP.
    const std::vector<std::string> args{bin_ + "/pg_ctl",
                                        "-D",
                                        data_,
                                        "-l",
                                        log_,
                                        "-w",
                                        "-t",
                                        "30",
                                        "-o",
                                        "-k " + socket_dir_ +
                                            " -c listen_addresses= -F -c max_connections=200 "
                                            "-c shared_buffers=16MB",
                                        "start"};
    const Ran ran = RunAsServerUser(args, as_nobody_);
    return ran.code == 0;
}

bool PostgresServer::Stop() {
    const std::vector<std::string> args{bin_ + "/pg_ctl", "-D", data_, "-m",
                                        "immediate",      "-w", "stop"};
    const Ran ran = RunAsServerUser(args, as_nobody_);
    return ran.code == 0;
}

PostgresServer::~PostgresServer() {
    if (!data_.empty()) Stop();
}

std::string PostgresServer::Sql(const std::string& db, const std::string& sql) {
    const Ran ran =
        RunProgram("/usr/bin/psql", {"-h", socket_dir_, "-U", "voidrun", "-d", db, "-X", "-q", "-t",
                                     "-A", "-v", "ON_ERROR_STOP=1", "-c", sql});
    return ran.code == 0 ? ran.output : "<failed>";
}

std::string PostgresServer::NewDatabase() {
    const std::string name = "games" + std::to_string(++databases_);
    if (Sql("postgres", "CREATE DATABASE " + name) == "<failed>") return "";
    return "postgresql://voidrun@/" + name + "?host=" + socket_dir_;
}

}  // namespace voidrun::listserver::testing
