// Held replies: through the library's push they stay in the system, then leave with the end.
#include "held_reply.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace voidrun::listserver {
namespace {

// Both ends of one loopback connection; the server's end has TCP_NODELAY on, as the list
// server's connections have it from their listening socket.
struct Connection {
    int server = -1;
    int client = -1;

    Connection() {
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof at;
        if (::bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
            ::listen(listener, 1) != 0 ||
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&at), &size) != 0) {
            ADD_FAILURE() << "no listening socket on loopback";
            ::close(listener);
            return;
        }
        client = ::socket(AF_INET, SOCK_STREAM, 0);
        EXPECT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
        server = ::accept(listener, nullptr, nullptr);
        ::close(listener);
        const int yes = 1;
        EXPECT_EQ(::setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes), 0);
        // A generous bound on every read, so a reply that never comes fails instead of hanging.
        const timeval wait{30, 0};
        ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    }
    ~Connection() {
        ::close(server);
        ::close(client);
    }

    // Bytes written on the server's end that the system has not sent yet.
    int Unsent() const {
        int unsent = -1;
        EXPECT_EQ(::ioctl(server, SIOCOUTQNSD, &unsent), 0);
        return unsent;
    }

    void Write(const std::string& bytes) const {
        ASSERT_EQ(::send(server, bytes.data(), bytes.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(bytes.size()));
    }

    // What the client reads until `count` bytes have come or the end; `ended` says whether the
    // end came (a read that runs out of time ends neither).
    std::string Read(size_t count, bool* ended = nullptr) const {
        std::string got;
        char buffer[4096];
        if (ended) *ended = false;
        while (got.size() < count) {
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n == 0 && ended) *ended = true;
            if (n <= 0) break;
            got.append(buffer, static_cast<size_t>(n));
        }
        return got;
    }
};

const std::string kReply(1000, 'r');

// What the library does after its last write of a reply.
int LibraryPush(int fd) {
    const int yes = 1;
    return ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
}

TEST(HeldReply, StaysThroughTheLibrarysPushAndLeavesWithTheEnd) {
    Connection c;
    ASSERT_TRUE(HoldReply(c.server));
    c.Write(kReply);
    EXPECT_EQ(LibraryPush(c.server), 0);
    EXPECT_EQ(c.Unsent(), static_cast<int>(kReply.size()));
    EndReply(c.server);
    EXPECT_EQ(c.Unsent(), 0);
    bool ended = false;
    EXPECT_EQ(c.Read(kReply.size() + 1, &ended), kReply);
    EXPECT_TRUE(ended);
}

TEST(HeldReply, ReleasedGoesOutAloneAndTheConnectionStaysOpen) {
    Connection c;
    ASSERT_TRUE(HoldReply(c.server));
    c.Write(kReply);
    EXPECT_EQ(c.Unsent(), static_cast<int>(kReply.size()));
    ReleaseReply(c.server);
    EXPECT_EQ(c.Unsent(), 0);
    EXPECT_EQ(c.Read(kReply.size()), kReply);
    char byte;
    EXPECT_EQ(::recv(c.client, &byte, 1, MSG_DONTWAIT), -1);
    EXPECT_EQ(errno, EAGAIN);
}

TEST(HeldReply, AnyOtherConnectionAndOneLetGoKeepEveryOption) {
    for (const bool was_held : {false, true}) {
        SCOPED_TRACE(was_held ? "let go" : "never held");
        Connection c;
        if (was_held) {
            ASSERT_TRUE(HoldReply(c.server));
            ReleaseReply(c.server);
        }
        for (const int value : {0, 1}) {
            ASSERT_EQ(::setsockopt(c.server, IPPROTO_TCP, TCP_NODELAY, &value, sizeof value), 0);
            int now = -1;
            socklen_t size = sizeof now;
            ASSERT_EQ(::getsockopt(c.server, IPPROTO_TCP, TCP_NODELAY, &now, &size), 0);
            EXPECT_EQ(now != 0, value != 0);
        }
        // Sent as soon as written, as without holding.
        c.Write(kReply);
        EXPECT_EQ(c.Unsent(), 0);
        EXPECT_EQ(c.Read(kReply.size()), kReply);
    }
}

TEST(HeldReply, AnythingButAConnectionIsNotHeld) {
    EXPECT_FALSE(HoldReply(-1));
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    EXPECT_FALSE(HoldReply(pipe_ends[1]));
    ReleaseReply(pipe_ends[1]);  // nothing to let go
    ::close(pipe_ends[0]);
    ::close(pipe_ends[1]);
}

}  // namespace
}  // namespace voidrun::listserver
