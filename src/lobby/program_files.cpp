// Finds the running program's folder and the folder of its images.
#include "lobby/program_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

// Set by the build: where an install puts the images, relative to the installed program's folder
// unless absolute.
#ifndef VOIDRUN_DATA_FOLDER
#define VOIDRUN_DATA_FOLDER "../share/games/voidrun"
#endif

namespace voidrun {
namespace {

// One of the five sprite images: the build and the install always put all five in one folder.
constexpr const char* kProbeImage = "/ship.bmp";

}  // namespace

std::string ProgramFolder() {
    std::vector<char> buffer(4096);
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) return ".";
    const std::string path(buffer.data(), static_cast<std::size_t>(length));
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool HoldsImages(const std::string& folder) {
    struct stat info {};
    return stat((folder + kProbeImage).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string BuiltDataFolder(const std::string& programFolder) {
    const std::string data = VOIDRUN_DATA_FOLDER;
    if (data.starts_with('/')) return data;
    // The program's folder has its links resolved already, so ".." can be taken off by the text.
    return (std::filesystem::path(programFolder) / data).lexically_normal().string();
}

std::string ImageFolder(const std::string& programFolder) {
    return HoldsImages(programFolder) ? programFolder : BuiltDataFolder(programFolder);
}

bool RunsFromInstall(const std::string& programFolder) {
    return !HoldsImages(programFolder) && HoldsImages(BuiltDataFolder(programFolder));
}

}  // namespace voidrun
