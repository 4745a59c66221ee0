// Where settings.ini lives: beside the program, or in the user's configuration folder.
#pragma once

#include <string>

#include "lobby/program_files.h"

namespace voidrun {

// What the choice depends on, gathered by CurrentSettingsPlace() or set by a test.
struct SettingsPlace {
    std::string programFolder;  // the folder that holds the running program
    std::string xdgConfigHome;  // $XDG_CONFIG_HOME, empty when unset
    std::string home;           // $HOME, empty when unset
    bool installed = false;     // the program runs from an install (RunsFromInstall)
};

// The running program's folder (from /proc/self/exe), whether it is installed, and the
// environment's folders.
SettingsPlace CurrentSettingsPlace();
// The user's configuration folder for this program: $XDG_CONFIG_HOME/voidrun when that is an
// absolute path, else $HOME/.config/voidrun; empty when neither is known.
std::string UserSettingsFolder(const SettingsPlace& place);
// The full path of settings.ini. An installed program keeps it in the user's folder. Run from its
// own folder (the build tree), the program keeps it beside itself, unless that folder cannot be
// written or a settings.ini already lives in the user's folder and none beside the program. The
// user's folder is created when missing.
std::string SettingsFilePath(const SettingsPlace& place);

}  // namespace voidrun
