// Giving up root once the port is bound: the process goes on as an unprivileged user.
#include "privileges.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace voidrun::listserver {

DropOutcome DropPrivileges(const std::string& user, const std::vector<std::string>& files) {
    if (::geteuid() != 0) {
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
    for (const std::string& file : files) {
        struct stat st {};
        if (::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            ::chown(file.c_str(), uid, gid) != 0) {
            return {false, "cannot hand " + file + " to " + user + ": " + std::strerror(errno)};
        }
    }

    if (::setgroups(1, &gid) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) {
        return {false, std::string("cannot switch to ") + user + ": " + std::strerror(errno)};
    }
    if (::setuid(0) == 0 || ::geteuid() != uid || ::getegid() != gid) {
        return {false, "root could be regained after switching to " + user};
    }
    return {true, "switched to user " + user + " (uid " + std::to_string(uid) + ")"};
}

}  // namespace voidrun::listserver
