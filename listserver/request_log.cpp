// The server's log on stderr: one line per request (time, peer, action, result) and its own events.
#include "request_log.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

namespace voidrun::listserver {

std::string FormatLogTime(std::chrono::system_clock::time_point when) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch());
    const std::time_t seconds = static_cast<std::time_t>(ms.count() / 1000);
    // Every request logs the time: the date and the second are worked out once a second.
    thread_local std::time_t cached_second = -1;
    thread_local char cached[64];
    if (seconds != cached_second) {
        std::tm utc{};
        gmtime_r(&seconds, &utc);
        std::snprintf(cached, sizeof cached, "%04d-%02d-%02dT%02d:%02d:%02d", utc.tm_year + 1900,
                      utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
        cached_second = seconds;
    }
    const int milli = static_cast<int>(ms.count() % 1000);
    std::string text = cached;
    text += '.';
    text += static_cast<char>('0' + milli / 100);
    text += static_cast<char>('0' + milli / 10 % 10);
    text += static_cast<char>('0' + milli % 10);
    text += 'Z';
    return text;
}

std::string FormatRequestLine(std::chrono::system_clock::time_point when, std::string_view peer,
                              std::string_view action, std::string_view result,
                              std::string_view detail) {
    std::string line = FormatLogTime(when);
    line += ' ';
    line += peer;
    line += ' ';
    line += action;
    line += ' ';
    line += result;
    if (!detail.empty()) {
        line += " (";
        line += detail;
        line += ')';
    }
    return line;
}

std::string EscapeForLog(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Without the cast, a byte above 0x7F could be negative and index outside kHex below.
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x7F && c != '\\') {
            out.push_back(c);
        } else {
            out += "\\x";
            out.push_back(kHex[u >> 4]);
            out.push_back(kHex[u & 0xF]);
        }
    }
    return out;
}

namespace {

// Gathered past this, the lines are written without waiting for the period.
constexpr size_t kGatherLimit = 64 * 1024;

}  // namespace

Log::~Log() {
    StopGathering();
}

void Log::StartGathering(std::chrono::milliseconds period) {
    std::lock_guard lock(mutex_);
    if (gathering_) return;
    gathering_ = true;
    stopping_ = false;
    flusher_ = std::thread([this, period] {
        std::unique_lock lock(mutex_);
        while (!stopping_) {
            wake_.wait_for(lock, period, [this] { return stopping_; });
            lock.unlock();
            Flush();
            lock.lock();
        }
    });
}

void Log::StopGathering() {
    {
        std::lock_guard lock(mutex_);
        if (!gathering_) return;
        stopping_ = true;
    }
    wake_.notify_all();
    flusher_.join();
    {
        std::lock_guard lock(mutex_);
        gathering_ = false;
    }
    Flush();
}

void Log::Write(std::string_view line) {
    Append(line, false);
}

void Log::Event(std::string_view text) {
    std::string line = FormatLogTime(std::chrono::system_clock::now());
    line += ' ';
    line += text;
    Append(line, true);
}

void Log::Append(std::string_view line, bool now) {
    std::string out = EscapeForLog(line);
    out.push_back('\n');
    bool full = false;
    {
        std::lock_guard lock(mutex_);
        if (gathering_) {
            gathered_ += out;
            full = gathered_.size() >= kGatherLimit;
            out.clear();
        }
    }
    if (!out.empty()) {
        std::lock_guard write(write_mutex_);
        WriteOut(out);
    } else if (now || full) {
        Flush();
    }
}

void Log::Flush() {
    std::lock_guard write(write_mutex_);
    std::string text;
    {
        std::lock_guard lock(mutex_);
        text.swap(gathered_);
    }
    WriteOut(text);
}

void Log::WriteOut(const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // nowhere to log to; serving goes on
        done += static_cast<size_t>(n);
    }
}

}  // namespace voidrun::listserver
