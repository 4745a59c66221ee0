// The server's log on stderr: one line per request (time, peer, action, result) and its own events.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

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

// Request lines are gathered and written together, at least every flush period and whenever
// an event is logged, and at the end; events are written at once. A line is never split.
class Log {
  public:
    explicit Log(int fd = 2) : fd_(fd) {}
    // Writes what is gathered.
    ~Log();
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;

    // From here on request lines are gathered, and written by a thread of the log's own at
    // least every `period`. Before it they are written at once.
    void StartGathering(std::chrono::milliseconds period = std::chrono::milliseconds(100));
    // Writes what is gathered and stops gathering (and its thread).
    void StopGathering();
    // Adds the line, escaped, with a line end.
    void Write(std::string_view line);
    // "<time> <text>", for events that are not requests.
    void Event(std::string_view text);

  private:
    void Append(std::string_view line, bool now);
    void Flush();
    void WriteOut(const std::string& text);

    int fd_;
    std::mutex write_mutex_;  // held while writing, so what is written stays in order
    std::mutex mutex_;
    std::condition_variable wake_;
    std::string gathered_;
    bool gathering_ = false;
    bool stopping_ = false;
    std::thread flusher_;
};

}  // namespace voidrun::listserver
