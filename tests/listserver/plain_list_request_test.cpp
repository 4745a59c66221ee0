// The lobby's plain list request told from the bytes received: what is answered at once, and
// everything that is left to the HTTP library instead.
#include "plain_list_request.h"

#include <gtest/gtest.h>

#include <string>

namespace voidrun::listserver {
namespace {

const std::string kLobbyHead =
    "POST /listserver.php HTTP/1.1\r\nHost: 127.0.0.1\r\n"
    "Content-type: application/x-www-form-urlencoded\r\nContent-length: 16\r\n"
    "Connection: close\r\n\r\n";

TEST(IsPlainListRequest, TakesTheLobbysRequestAndItsPlainVariantsOnly) {
    const std::string body = "action=listgames";
    struct Case {
        std::string bytes;
        bool plain;
    } cases[] = {
        {kLobbyHead + body, true},
        // The request as a command-line client sends it.
        {"POST / HTTP/1.1\r\nHost: localhost:8080\r\nUser-Agent: tool/8.5\r\nAccept: */*\r\n"
         "Content-Length: 16\r\nContent-Type: application/x-www-form-urlencoded\r\n\r\n" +
             body,
         true},
        {"POST / HTTP/1.1\r\nHOST:x\r\ncontent-length: 16\r\nCONNECTION: Close\r\n\r\n" + body,
         true},
        // Not all there yet, or more than one request.
        {kLobbyHead, false},
        {kLobbyHead + "action=listgame", false},
        {kLobbyHead.substr(0, 40), false},
        {kLobbyHead + body + "\r\n", false},
        {kLobbyHead + body + kLobbyHead + body, false},
        {"", false},
        // Another request, another target, another method or version.
        {kLobbyHead + "action=addgame&gamename=A&gam", false},
        {"POST /listserver.php HTTP/1.1\r\nHost: x\r\nContent-Length: 16\r\n\r\naction=listgamez",
         false},
        {"POST /listserver.php?a=b HTTP/1.1\r\nHost: x\r\nContent-Length: 16\r\n\r\n" + body,
         false},
        {"POST /other HTTP/1.1\r\nHost: x\r\nContent-Length: 16\r\n\r\n" + body, false},
        {"POST /listserver%2Ephp HTTP/1.1\r\nHost: x\r\nContent-Length: 16\r\n\r\n" + body, false},
        {"GET /listserver.php HTTP/1.1\r\nHost: x\r\nContent-Length: 16\r\n\r\n" + body, false},
        {"post / HTTP/1.1\r\nHost: x\r\nContent-Length: 16\r\n\r\n" + body, false},
        {"POST / HTTP/1.0\r\nHost: x\r\nContent-Length: 16\r\n\r\n" + body, false},
        {"POST  / HTTP/1.1\r\nHost: x\r\nContent-Length: 16\r\n\r\n" + body, false},
        // Headers missing, repeated, unknown or not plain.
        {"POST / HTTP/1.1\r\nContent-Length: 16\r\n\r\n" + body, false},
        {"POST / HTTP/1.1\r\nHost:\r\nContent-Length: 16\r\n\r\n" + body, false},
        {"POST / HTTP/1.1\r\nHost: x\r\n\r\n" + body, false},
        {"POST / HTTP/1.1\r\nHost: x\r\nHost: y\r\nContent-Length: 16\r\n\r\n" + body, false},
        {"POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 16\r\nContent-Length: 16\r\n\r\n" + body,
         false},
        {"POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 17\r\n\r\n" + body, false},
        {"POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 016\r\n\r\n" + body, false},
        {"POST / HTTP/1.1\r\nHost: x\r\nContent-Length: +16\r\n\r\n" + body, false},
        {"POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 16 \r\n\r\n" + body, false},
        {"POST / HTTP/1.1\r\nHost: x\r\nContent-Length:  16\r\n\r\n" + body, false},
        {"POST / HTTP/1.1\r\nHost: x\r\nContent-Length:\t16\r\n\r\n" + body, false},
        {"POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 16\r\nTransfer-Encoding: chunked\r\n\r\n" +
             body,
         false},
        {"POST / HTTP/1.1\r\nHost: x\r\nX-Forwarded-For: 10.0.0.1\r\nContent-Length: 16\r\n\r\n" +
             body,
         false},
        {"POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 16\r\nConnection: keep-alive\r\n\r\n" +
             body,
         false},
        {"POST / HTTP/1.1\r\nHost : x\r\nContent-Length: 16\r\n\r\n" + body, false},
        {"POST / HTTP/1.1\r\nHost: x\r\n Content-Length: 16\r\n\r\n" + body, false},
        {"POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 16\r\nAccept: a\r\n b\r\n\r\n" + body,
         false},
        {"POST / HTTP/1.1\r\nHost: x  y\r\nContent-Length: 16\r\n\r\n" + body, false},
        {"POST / HTTP/1.1\r\nHost: x\ty\r\nContent-Length: 16\r\n\r\n" + body, false},
        {"POST / HTTP/1.1\r\nHost: x\r\nUser-Agent: caf\xE9\r\nContent-Length: 16\r\n\r\n" + body,
         false},
        {std::string("POST / HTTP/1.1\r\nHost: x\0y\r\nContent-Length: 16\r\n\r\n", 50) + body,
         false},
        {"POST / HTTP/1.1\nHost: x\nContent-Length: 16\n\n" + body, false},
        {"POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 16\n\r\n" + body, false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsPlainListRequest(c.bytes), c.plain) << c.bytes;
}

}  // namespace
}  // namespace voidrun::listserver
