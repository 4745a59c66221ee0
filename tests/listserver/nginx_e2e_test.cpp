// The README's nginx example in front of two real list servers on one PostgreSQL database: the
// limits per address apply to each lobby, a forged X-Forwarded-For gains nothing, and a server
// that stops is passed over.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "child_process.h"
#include "support/list_server_fixture.h"
#include "support/postgres_server.h"

namespace voidrun::listserver::testing {
namespace {

using namespace std::chrono_literals;

constexpr uint32_t Lobby(uint8_t d) {
    return (127u << 24) | (92u << 8) | d;
}

// The fenced block marked "nginx" in the README.
std::string ReadmeExample() {
    std::ifstream readme(VOIDRUN_README);
    std::string line;
    std::string block;
    bool inside = false;
    while (std::getline(readme, line)) {
        if (!inside && line == "```nginx") {
            inside = true;
        } else if (inside && line == "```") {
            break;
        } else if (inside) {
            block += line + "\n";
        }
    }
    return block;
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + 1)) {
        text.replace(at, from.size(), to);
    }
}

// A loopback port nothing listens on just now.
int FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof at;
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&at), &length);
    ::close(fd);
    return ntohs(at.sin_port);
}

class NginxTest : public ListServerTest {
  protected:
    void SetUp() override {
        if (::access("/usr/sbin/nginx", X_OK) != 0) {
            GTEST_SKIP() << "nginx is not installed (Debian package nginx-light)";
        }
        pg_ = PostgresServer::Shared();
        if (!pg_) GTEST_SKIP() << PostgresServer::SkipReason();
        uri_ = pg_->NewDatabase();
        ASSERT_FALSE(uri_.empty());
    }

    void TearDown() override {
        if (nginx_) {
            nginx_->Signal(SIGQUIT);
            nginx_->Wait(10s);
        }
    }

    // nginx with the README's server and upstream blocks, pointed at these servers' ports.
    bool StartNginx(int first, int second) {
        std::string example = ReadmeExample();
        if (example.find("server 10.0.0.11:8080;") == std::string::npos) return false;
        ReplaceAll(example, "10.0.0.11:8080", "127.0.0.1:" + std::to_string(first));
        ReplaceAll(example, "10.0.0.12:8080", "127.0.0.1:" + std::to_string(second));
        port_ = FreePort();
        ReplaceAll(example, "listen 80;", "listen 127.0.0.1:" + std::to_string(port_) + ";");
        const std::string prefix = dir_.File("nginx");
        std::filesystem::create_directories(prefix + "/temp");
        std::ofstream(prefix + "/nginx.conf")
            << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
            << "pid " << prefix << "/nginx.pid;\nerror_log " << prefix << "/error.log;\n"
            << "events { worker_connections 512; }\n"
            << "http {\n    access_log off;\n"
            << "    client_body_temp_path " << prefix << "/temp/body;\n"
            << "    proxy_temp_path " << prefix << "/temp/proxy;\n"
            << example << "}\n";
        nginx_ = std::make_unique<voidrun::testing::ChildProcess>(
            "/usr/sbin/nginx", std::vector<std::string>{"-p", prefix, "-e", prefix + "/error.log",
                                                        "-c", prefix + "/nginx.conf"});
        return nginx_->Started() && WaitUntil(
                                        [&] {
                                            const int fd = ConnectTo(port_);
                                            if (fd >= 0) ::close(fd);
                                            return fd >= 0;
                                        },
                                        60s);
    }

    PostgresServer* pg_ = nullptr;
    std::string uri_;
    std::unique_ptr<voidrun::testing::ChildProcess> nginx_;
    int port_ = 0;
};

TEST_F(NginxTest, TheReadmesProxyKeepsTheLimitsPerLobbyAndPassesOverAStoppedServer) {
    const std::vector<std::string> options{
        "--trusted-proxy", "127.0.0.1", "--max-games-per-address", "1", "--db", uri_};
    auto a = Start(options);
    auto b = Start(options);
    ASSERT_TRUE(a->ok() && b->ok());
    ASSERT_TRUE(StartNginx(a->port(), b->port())) << (nginx_ ? nginx_->Output() : "");

    EXPECT_EQ(Add(port_, "Alpha", "127%2E0%2E88%2E51", Lobby(1)), "SUCCESS");
    EXPECT_EQ(Add(port_, "Beta", "127%2E0%2E88%2E52", Lobby(1)), "ERR");  // its one game
    EXPECT_EQ(Add(port_, "Beta", "127%2E0%2E88%2E52", Lobby(2)), "SUCCESS");
    // An entry of the lobby's own comes before the proxy's and counts for nothing.
    const std::string body = "action=addgame&gamename=Gamma&gameip=127%2E0%2E88%2E53";
    const std::string forged =
        "POST /listserver.php HTTP/1.1\r\nHost: localhost\r\nX-Forwarded-For: 127.0.92.9\r\n"
        "Connection: close\r\nContent-length: " +
        std::to_string(body.size()) + "\r\n\r\n" + body;
    EXPECT_EQ(SendRaw(port_, forged, false, Lobby(1)).Body(), "ERR");
    // Straight to a list server, from an address it does not trust, the header is ignored.
    EXPECT_EQ(SendRaw(a->port(), forged, false, Lobby(3)).Body(), "SUCCESS");
    // A query and escapes that passed through the proxy are no NUL.
    EXPECT_EQ(SendRaw(port_,
                      "POST /listserver.php? HTTP/1.1\r\nHost:  localhost\r\n"
                      "Connection: close\r\nContent-length: 16\r\n\r\naction=listgames",
                      false, Lobby(4))
                      .Body()
                      .find("Alpha") != std::string::npos,
              true);
    const std::string all = "127.0.88.51|Alpha;=127.0.88.52|Beta;=127.0.88.53|Gamma;";
    EXPECT_TRUE(WaitUntil([&] { return List(a->port()) == all && List(b->port()) == all; }, 30s));

    // The request lines are written in batches: wait for both lobbies' lines in either log.
    const auto logs = [&] { return a->Log() + b->Log(); };
    const auto logged = [&](const char* text) {
        return WaitUntil([&] { return logs().find(text) != std::string::npos; }, 30s);
    };
    EXPECT_TRUE(logged(" 127.0.92.1@127.0.0.1:")) << logs();
    EXPECT_TRUE(logged(" 127.0.92.2@127.0.0.1:")) << logs();
    EXPECT_EQ(logs().find("127.0.92.9"), std::string::npos) << logs();
    EXPECT_TRUE(a->Logged(" 127.0.92.3:")) << a->Log();

    // One server gone: every request still reaches the other.
    EXPECT_EQ(a->Stop(SIGKILL), 128 + SIGKILL);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(Post(port_, "action=listgames", Lobby(5)), all);
    EXPECT_EQ(Add(port_, "Delta", "127%2E0%2E88%2E54", Lobby(5)), "SUCCESS");
}

}  // namespace
}  // namespace voidrun::listserver::testing
