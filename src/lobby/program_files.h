// Where the program's own files are: the folder of the running program and that of its images.
#pragma once

#include <string>

namespace voidrun {

// The folder of the running program; "." when it cannot be found.
std::string ProgramFolder();
// Whether `folder` holds the program's images, as the build tree's program folder does.
bool HoldsImages(const std::string& folder);
// The data folder chosen when the program was built: an absolute path as given, or a relative
// one taken from `programFolder` (so an install works under any prefix).
std::string BuiltDataFolder(const std::string& programFolder);
// The folder to load the images from: `programFolder` when it holds them, else the data folder.
std::string ImageFolder(const std::string& programFolder);
// Whether the program in `programFolder` runs from an install: its images are not beside it but in
// its data folder. (A program copied somewhere alone is not installed: it has neither.)
bool RunsFromInstall(const std::string& programFolder);

}  // namespace voidrun
