// Where settings.ini lives: beside the program, or in the user's configuration folder.
#pragma once

#include <string>

namespace voidrun {

// What the choice depends on, gathered by CurrentSettingsPlace() or set by a test.
struct SettingsPlace {
    std::string programFolder;  // the folder that holds the running program
    std::string xdgConfigHome;  // $XDG_CONFIG_HOME, empty when unset
    std::string home;           // $HOME, empty when unset
};

// The running program's folder (from /proc/self/exe) and the environment's folders.
SettingsPlace CurrentSettingsPlace();
// The folder of the running program; "." when it cannot be found.
std::string ProgramFolder();
// The user's configuration folder for this program: $XDG_CONFIG_HOME/voidrun when that is an
// absolute path, else $HOME/.config/voidrun; empty when neither is known.
std::string UserSettingsFolder(const SettingsPlace& place);
// The full path of settings.ini. It lives beside the program, unless the program's folder cannot
// be written (an installed program) or a settings.ini already lives in the user's folder and none
// beside the program: then the user's folder, which is created when missing.
std::string SettingsFilePath(const SettingsPlace& place);

}  // namespace voidrun
