// Reading the settings file within its limit, its renamed replacement, and clearing the
// temporaries of dead writers.
#include "lobby/settings_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

namespace voidrun {
namespace {

constexpr const char* kTemporaryMark = ".tmp-";

std::string Why(const std::string& step, int error) {
    return step + ": " + std::strerror(error);
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool WriteAll(int fd, const std::string& contents) {
    std::size_t done = 0;
    while (done < contents.size()) {
        const ssize_t n = write(fd, contents.data() + done, contents.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The writer's process id in a temporary's name "<file>.tmp-<pid>-<n>"; 0 when the name is not
// one of those.
pid_t WriterOf(const std::string& name, const std::string& prefix) {
    if (!name.starts_with(prefix)) return 0;
    std::size_t at = prefix.size();
    long pid = 0;
    const std::size_t digitsFrom = at;
    while (at < name.size() && name[at] >= '0' && name[at] <= '9' && pid < (1L << 30)) {
        pid = pid * 10 + (name[at] - '0');
        ++at;
    }
    if (at == digitsFrom || at >= name.size() || name[at] != '-' || at + 1 == name.size()) return 0;
    for (std::size_t i = at + 1; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') return 0;
    }
    return static_cast<pid_t>(pid);
}

}  // namespace

SettingsFileRead ReadSettingsFile(const std::string& path) {
    SettingsFileRead result;
    // Non-blocking, so that a pipe put in the file's place cannot hold up the open.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT) return result;
        result.status = SettingsFileRead::Status::Unreadable;
        result.problem = Why("cannot open it", errno);
        return result;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        result.status = SettingsFileRead::Status::Unreadable;
        result.problem = "it is not a plain file";
        return result;
    }
    if (static_cast<uintmax_t>(info.st_size) > kMaxSettingsFileBytes) {
        close(fd);
        result.status = SettingsFileRead::Status::TooLarge;
        result.problem = "it holds " + std::to_string(info.st_size) + " bytes, more than " +
                         std::to_string(kMaxSettingsFileBytes);
        return result;
    }
    // Read up to one byte past the limit: a file that grows meanwhile is refused all the same.
    result.contents.reserve(static_cast<std::size_t>(info.st_size) + 1);
    char buffer[65536];
    while (result.contents.size() <= kMaxSettingsFileBytes) {
        const std::size_t room = kMaxSettingsFileBytes + 1 - result.contents.size();
        const ssize_t n = read(fd, buffer, std::min(room, sizeof buffer));
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            close(fd);
            result = {SettingsFileRead::Status::Unreadable, {}, Why("cannot read it", error)};
            return result;
        }
        result.contents.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    if (result.contents.size() > kMaxSettingsFileBytes) {
        result = {SettingsFileRead::Status::TooLarge,
                  {},
                  "it holds more than " + std::to_string(kMaxSettingsFileBytes) + " bytes"};
        return result;
    }
    result.status = SettingsFileRead::Status::Read;
    return result;
}

bool ReplaceSettingsFile(const std::string& path, const std::string& contents,
                         std::string& problem) {
    static std::atomic<unsigned> counter{0};
    const std::string temporary =
        path + kTemporaryMark + std::to_string(getpid()) + "-" + std::to_string(counter++);
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        problem = Why("cannot create " + temporary, errno);
        return false;
    }
    struct stat old {};
    if (stat(path.c_str(), &old) == 0) fchmod(fd, old.st_mode & 07777);
    bool ok = true;
    if (!WriteAll(fd, contents)) {
        problem = Why("cannot write " + temporary, errno);
        ok = false;
    } else if (fsync(fd) != 0) {
        problem = Why("cannot flush " + temporary, errno);
        ok = false;
    }
    if (close(fd) != 0 && ok) {
        problem = Why("cannot close " + temporary, errno);
        ok = false;
    }
    if (ok && rename(temporary.c_str(), path.c_str()) != 0) {
        problem = Why("cannot rename " + temporary + " to " + path, errno);
        ok = false;
    }
    if (!ok) {
        unlink(temporary.c_str());
        return false;
    }
    // The rename lasts a crash only once the folder that records it is on the disk too. The new
    // file is in place by now whatever this says, so a folder that cannot be flushed (some file
    // systems refuse) does not make the save a failure.
    const int folder = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        fsync(folder);
        close(folder);
    }
    return true;
}

void RemoveStaleSettingsTemporaries(const std::string& path) {
    const std::string prefix = NameOf(path) + kTemporaryMark;
    const std::string folder = FolderOf(path);
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return;
    std::vector<std::string> stale;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        const pid_t writer = WriterOf(name, prefix);
        if (writer <= 0 || writer == getpid()) continue;
        // Only a process that is gone for certain: one that lives (or that this user may not
        // signal) may still be writing.
        if (kill(writer, 0) != 0 && errno == ESRCH) stale.push_back(folder + "/" + name);
    }
    closedir(dir);
    for (const std::string& file : stale) {
        struct stat info {};
        if (lstat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode)) unlink(file.c_str());
    }
}

}  // namespace voidrun
