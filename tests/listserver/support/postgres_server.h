// A private PostgreSQL server for the tests: initdb into a temporary folder, started by pg_ctl
// on a socket in that folder (no TCP port at all), run as an unprivileged user when the tests
// run as root. Logins need a password, which only a password file gives.
#pragma once

#include <memory>
#include <string>

#include "temp_folder.h"

namespace voidrun::listserver::testing {

class PostgresServer {
  public:
    // The one server of this test program, started on first use; nullptr when PostgreSQL is not
    // installed or would not start (SkipReason says why).
    static PostgresServer* Shared();
    static const std::string& SkipReason();

    ~PostgresServer();
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    // A new, empty database; its URI for --db, without the password.
    std::string NewDatabase();
    // The password file that holds the login's password (PGPASSFILE is set to it for this
    // process and every program it starts).
    const std::string& PasswordFile() const { return pgpass_; }
    const std::string& Password() const { return password_; }
    // Stops the server at once (every connection is cut) and starts it again.
    bool Stop();
    bool Start();
    // Runs SQL in database `db` (a name from NewDatabase's URI); the output of psql, or
    // "<failed>".
    std::string Sql(const std::string& db, const std::string& sql);

  private:
    PostgresServer() = default;
    bool Init(std::string* why);

    std::unique_ptr<voidrun::testing::TempFolder> dir_;
    std::string bin_;
    std::string data_;
    std::string socket_dir_;
    std::string pgpass_;
    std::string password_ = "games-secret-31";
    std::string log_;
    bool as_nobody_ = false;
    int databases_ = 0;
};

}  // namespace voidrun::listserver::testing
