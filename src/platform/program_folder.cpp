// The running executable's own folder, read from /proc/self/exe.
#include "platform/program_folder.h"

#include <limits.h>
#include <stdlib.h>

#include <memory>

namespace voidrun {

std::string ProgramFolder() {
    // realpath resolves every link on the way, /proc/self/exe's own included.
    const std::unique_ptr<char, decltype(&free)> path(realpath("/proc/self/exe", nullptr), &free);
    if (!path) return {};
    std::string folder(path.get());
    const std::size_t slash = folder.rfind('/');
    if (slash == std::string::npos) return {};
    folder.resize(slash == 0 ? 1 : slash);
    return folder;
}

}  // namespace voidrun
