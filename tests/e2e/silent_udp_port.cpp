// A UDP port that takes every datagram and never answers: a name server that never replies.
// Usage: silent_udp_port ADDRESS PORT. Writes "bound" on stdout once the port is held, then
// reads and drops datagrams until it is ended by a signal.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: silent_udp_port ADDRESS PORT\n");
        return 2;
    }
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<uint16_t>(std::atoi(argv[2])));
    if (fd < 0 || inet_pton(AF_INET, argv[1], &local.sin_addr) != 1 ||
        bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        std::perror("silent_udp_port");
        return 1;
    }
    std::puts("bound");
    std::fflush(stdout);
    char buffer[2048];
    for (;;) {
        if (recv(fd, buffer, sizeof buffer, 0) < 0) usleep(1000);
    }
}
