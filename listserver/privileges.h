// Giving up root and every capability once the port is bound: the process goes on unprivileged.
#pragma once

#include <string>
#include <vector>

namespace voidrun::listserver {

struct DropOutcome {
    bool ok = false;
    std::string message;  // what was done, or why it failed
};

// When running as root: hands those of `files` that the process holds open to `user` (by their
// descriptors, never by path, and only regular files with one link that are still at that path),
// then switches group, extra groups and user to it, and checks that root cannot be regained.
// A user that is itself root is kept as asked, with a warning in the message. In every other case
// the process also gives up all its capabilities (such as the right to bind low ports, given by
// a file capability or by systemd), which it never needs after binding.
DropOutcome DropPrivileges(const std::string& user, const std::vector<std::string>& files);

}  // namespace voidrun::listserver
