// Giving up root and every capability once the port is bound: the process goes on unprivileged.
#include "privileges.h"

#include <dirent.h>
#include <grp.h>
#include <linux/capability.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>

namespace voidrun::listserver {

namespace {

// Where `path` is, with the links of its folder resolved but not of its last part, the way the
// system names an open file in /proc/self/fd.
std::string ResolvedFolderPath(const std::string& path) {
    const std::filesystem::path p(path);
    const std::string folder = p.has_parent_path() ? p.parent_path().string() : ".";
    char resolved[PATH_MAX];
    if (!::realpath(folder.c_str(), resolved)) return "";
    return (std::filesystem::path(resolved) / p.filename()).string();
}

// Hands the open descriptors of `files` to the user. Nothing is looked up by path: a link swapped
// in at any moment cannot point the change elsewhere.
std::string HandOpenFiles(const std::vector<std::string>& files, uid_t uid, gid_t gid) {
    std::set<std::string> wanted;
    for (const std::string& f : files) {
        const std::string resolved = ResolvedFolderPath(f);
        if (!resolved.empty()) wanted.insert(resolved);
    }
    DIR* fds = ::opendir("/proc/self/fd");
    if (!fds) return std::string("cannot read /proc/self/fd: ") + std::strerror(errno);
    std::string failure;
    while (const dirent* entry = ::readdir(fds)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (*entry->d_name == '\0' || *end != '\0' || fd == ::dirfd(fds)) continue;
        char target[PATH_MAX];
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
        if (n <= 0) continue;
        target[n] = '\0';
        if (!wanted.count(target)) continue;
        struct stat st {};
        if (::fstat(static_cast<int>(fd), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) {
            continue;
        }
        // Made by this root process or handed over before; a third user's file stays theirs.
        if ((st.st_uid != 0 && st.st_uid != uid) || (st.st_uid == uid && st.st_gid == gid)) {
            continue;
        }
        if (::fchown(static_cast<int>(fd), uid, gid) != 0 && failure.empty()) {
            failure = std::string("cannot hand ") + target + " over: " + std::strerror(errno);
        }
    }
    ::closedir(fds);
    return failure;
}

// Clears the ambient, inheritable, permitted and effective sets; dropping is always allowed.
bool DropCapabilities() {
    ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capset, &header, data) != 0) return false;
    // No later exec could gain anything back either.
    ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
    __user_cap_data_struct now[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, now) != 0) return false;
    for (const auto& d : now) {
        if (d.effective || d.permitted || d.inheritable) return false;
    }
    return true;
}

}  // namespace

DropOutcome DropPrivileges(const std::string& user, const std::vector<std::string>& files) {
    if (::geteuid() != 0) {
        if (!DropCapabilities()) return {false, "cannot give up the process's capabilities"};
        return {true, "running as uid " + std::to_string(::geteuid())};
    }
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    const int rc = ::getpwnam_r(user.c_str(), &entry, buffer.data(), buffer.size(), &found);
    if (rc != 0 || !found) {
        return {false, "no user named \"" + user + "\" to run as"};
    }
    const uid_t uid = entry.pw_uid;
    const gid_t gid = entry.pw_gid;
    if (uid == 0) {
        return {true, "warning: staying root, as --user " + user + " asks"};
    }

    // The store's files were opened as root; the user needs them for the next start.
    if (const std::string failure = HandOpenFiles(files, uid, gid); !failure.empty()) {
        return {false, failure + " to " + user};
    }

    if (::setgroups(1, &gid) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) {
        return {false, std::string("cannot switch to ") + user + ": " + std::strerror(errno)};
    }
    if (::setuid(0) == 0 || ::geteuid() != uid || ::getegid() != gid || !DropCapabilities()) {
        return {false, "root could be regained after switching to " + user};
    }
    return {true, "switched to user " + user + " (uid " + std::to_string(uid) + ")"};
}

}  // namespace voidrun::listserver
