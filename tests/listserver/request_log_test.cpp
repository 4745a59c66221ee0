// The request log: its time stamps, its line layout, its escaping, whole lines under many writers.
#include "request_log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "temp_folder.h"

namespace voidrun::listserver {
namespace {

TEST(FormatLogTime, IsUtcWithMilliseconds) {
    // 2024-05-01T12:34:56Z is 1714566896 s after 1970.
    const auto when =
        std::chrono::system_clock::time_point(std::chrono::milliseconds(1714566896007));
    EXPECT_EQ(FormatLogTime(when), "2024-05-01T12:34:56.007Z");
}

TEST(FormatLogTime, FollowsTheClockAcrossSecondsInEitherDirection) {
    // One thread formats them in this order: each second is worked out once and reused.
    const struct {
        int64_t ms;
        const char* text;
    } cases[] = {
        {1714566896007, "2024-05-01T12:34:56.007Z"}, {1714566896999, "2024-05-01T12:34:56.999Z"},
        {1714566897000, "2024-05-01T12:34:57.000Z"}, {1714566895050, "2024-05-01T12:34:55.050Z"},
        {1714608000000, "2024-05-02T00:00:00.000Z"}, {1714566896420, "2024-05-01T12:34:56.420Z"},
    };
    for (const auto& c : cases) {
        const auto when = std::chrono::system_clock::time_point(std::chrono::milliseconds(c.ms));
        EXPECT_EQ(FormatLogTime(when), c.text) << c.ms;
    }
}

TEST(FormatRequestLine, HoldsTimePeerActionResultAndDetail) {
    const auto when = std::chrono::system_clock::time_point(std::chrono::milliseconds(0));
    EXPECT_EQ(FormatRequestLine(when, "10.0.0.5:4242", "addgame", "EXISTS", "name taken"),
              "1970-01-01T00:00:00.000Z 10.0.0.5:4242 addgame EXISTS (name taken)");
    EXPECT_EQ(FormatRequestLine(when, "10.0.0.5:4242", "listgames", "EMPTY", ""),
              "1970-01-01T00:00:00.000Z 10.0.0.5:4242 listgames EMPTY");
}

TEST(EscapeForLog, KeepsPrintableAsciiAndWritesEveryOtherByteAsHex) {
    EXPECT_EQ(EscapeForLog("plain text: 1-2 (ok)"), "plain text: 1-2 (ok)");
    EXPECT_EQ(EscapeForLog("Caf\xE9"), "Caf\\xE9");
    EXPECT_EQ(EscapeForLog("\x1B[31mred\n"), "\\x1B[31mred\\x0A");
    EXPECT_EQ(EscapeForLog(std::string("a\0b\x7F\xFF", 5)), "a\\x00b\\x7F\\xFF");
    // The backslash itself, so an escape in the log always means a byte that was escaped.
    EXPECT_EQ(EscapeForLog("a\\x41"), "a\\x5Cx41");
}

// Whether written straight away or gathered (more than a flush holds), every line is whole.
class LogLinesTest : public ::testing::TestWithParam<bool> {};

TEST_P(LogLinesTest, LinesFromManyThreadsNeverInterleave) {
    voidrun::testing::TempFolder dir;
    const std::string path = dir.File("log.txt");
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    {
        Log log(fd);
        if (GetParam()) log.StartGathering();
        std::vector<std::thread> writers;
        for (int t = 0; t < 8; ++t) {
            writers.emplace_back([&log, t] {
                const std::string line =
                    "writer " + std::to_string(t) + " " + std::string(300, 'a' + t);
                for (int i = 0; i < 200; ++i) log.Write(line);
            });
        }
        for (auto& w : writers) w.join();
    }
    ::close(fd);
    std::ifstream in(path);
    std::string line;
    int lines = 0;
    while (std::getline(in, line)) {
        ++lines;
        // "writer N " and 300 times the N-th letter, nothing more, nothing less.
        ASSERT_EQ(line.size(), 9u + 300u) << line.substr(0, 40);
        ASSERT_EQ(line.substr(0, 7), "writer ");
        const char letter = static_cast<char>('a' + (line[7] - '0'));
        EXPECT_EQ(line.substr(9), std::string(300, letter)) << line.substr(0, 40);
    }
    EXPECT_EQ(lines, 8 * 200);
}

INSTANTIATE_TEST_SUITE_P(Log, LogLinesTest, ::testing::Values(false, true));

std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Gathered request lines reach the file within the period by themselves, at once before an
// event, in the order they were written, and at the end.
TEST(Log, GatheredLinesAreWrittenWithinThePeriodBeforeAnEventAndAtTheEnd) {
    voidrun::testing::TempFolder dir;
    const std::string path = dir.File("log.txt");
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    {
        Log log(fd);
        log.StartGathering(std::chrono::milliseconds(100));
        log.Write("first request");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (ReadAll(path).empty() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(ReadAll(path), "first request\n");
        // A long period: only the event, then the end, write the next lines.
        log.StopGathering();
        log.StartGathering(std::chrono::hours(1));
        log.Write("second request");
        log.Event("an event");
        const std::string with_event = ReadAll(path);
        EXPECT_EQ(with_event.rfind("first request\nsecond request\n", 0), 0u) << with_event;
        EXPECT_NE(with_event.find(" an event\n"), std::string::npos) << with_event;
        log.Write("last request");
    }
    ::close(fd);
    const std::string all = ReadAll(path);
    EXPECT_EQ(all.substr(all.size() - 13), "last request\n");
}

}  // namespace
}  // namespace voidrun::listserver
