// The server's log on stderr: one line per request (time, peer, action, result) and its own events.
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <string_view>

namespace voidrun::listserver {

// UTC with milliseconds, e.g. "2024-05-01T12:00:00.123Z".
std::string FormatLogTime(std::chrono::system_clock::time_point when);

// "<time> <peer> <action> <result>[ (<detail>)]"
std::string FormatRequestLine(std::chrono::system_clock::time_point when, std::string_view peer,
                              std::string_view action, std::string_view result,
                              std::string_view detail);

// Every byte outside printable ASCII, and the backslash itself, as "\xHH": whatever a client
// sends, a log line stays one line of plain text that no terminal interprets.
std::string EscapeForLog(std::string_view text);

class Log {
  public:
    explicit Log(int fd = 2) : fd_(fd) {}
    // Writes the line, escaped, and a line end in one write, so lines from many threads never
    // interleave.
    void Write(std::string_view line);
    // "<time> <text>", for events that are not requests.
    void Event(std::string_view text);

  private:
    int fd_;
    std::mutex mutex_;
};

}  // namespace voidrun::listserver
