// Finds the settings file's folder: the user's for an installed program, else beside the program
// first.
#include "lobby/settings_location.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace voidrun {
namespace {

constexpr const char* kFileName = "/settings.ini";

bool FileExists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Whether a file can be made in `folder`. Asked by making one: permission bits alone say nothing
// for the superuser, nor for a read-only file system or a folder that takes no files.
bool FolderWritable(const std::string& folder) {
    const std::string probe = folder + "/.settings-probe-" + std::to_string(getpid());
    const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    close(fd);
    unlink(probe.c_str());
    return true;
}

// Makes `folder` and the folders above it that are missing, private to the user as
// configuration folders are.
void MakeFolders(const std::string& folder) {
    for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return;
        if (slash == std::string::npos) return;
    }
}

std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

}  // namespace

SettingsPlace CurrentSettingsPlace() {
    const std::string folder = ProgramFolder();
    return {folder, Variable("XDG_CONFIG_HOME"), Variable("HOME"), RunsFromInstall(folder)};
}

std::string UserSettingsFolder(const SettingsPlace& place) {
    if (place.xdgConfigHome.starts_with('/')) return place.xdgConfigHome + "/voidrun";
    if (!place.home.empty()) return place.home + "/.config/voidrun";
    return {};
}

std::string SettingsFilePath(const SettingsPlace& place) {
    const std::string beside = place.programFolder + kFileName;
    const std::string userFolder = UserSettingsFolder(place);
    if (userFolder.empty()) return beside;
    const std::string inUserFolder = userFolder + kFileName;
    // Even where an installed program's folder can be written (an install under the user's own
    // prefix), it is shared by the user's installs and upgrades, not a place for settings.
    if (!place.installed && FolderWritable(place.programFolder)) {
        if (FileExists(beside) || !FileExists(inUserFolder)) return beside;
        return inUserFolder;  // kept there while the program's folder could not be written
    }
    MakeFolders(userFolder);
    return inUserFolder;
}

}  // namespace voidrun
