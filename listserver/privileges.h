// Giving up root once the port is bound: the process goes on as an unprivileged user.
#pragma once

#include <string>
#include <vector>

namespace voidrun::listserver {

struct DropOutcome {
    bool ok = false;
    std::string message;  // what was done, or why it failed
};

// When running as root: hands `files` (those that exist) to `user`, then switches group, extra
// groups and user to it, and checks that root cannot be regained. Not root: nothing to do.
// A user that is itself root is kept as asked, with a warning in the message.
DropOutcome DropPrivileges(const std::string& user, const std::vector<std::string>& files);

}  // namespace voidrun::listserver
