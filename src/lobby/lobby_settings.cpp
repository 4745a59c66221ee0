// Loading and saving the lobby's choices through their table: one read of the file at start,
// one replacement of it per save.
#include "lobby/lobby_settings.h"

#include <cstdio>
#include <type_traits>

#include "game/game_state.h"
#include "lobby/lobby_controls.h"
#include "lobby/settings_file.h"
#include "net/http_client.h"

namespace voidrun {
namespace {

// The key's value in `settings` from its text in the file; nullopt when the key is missing.
void ReadKey(const LobbySettingKey& entry, const std::optional<std::string>& found,
             LobbySettings& settings) {
    const std::optional<std::string> text = found ? found
                                            : entry.fixedDefault
                                                ? std::optional<std::string>(*entry.fixedDefault)
                                                : std::nullopt;
    std::visit(
        [&](auto field) {
            auto& value = settings.*field;
            using Value = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Value, std::string>) {
                value = ProfileText(text, value);
            } else if constexpr (std::is_same_v<Value, bool>) {
                value = ProfileNumber(text, value ? 1 : 0) != 0;
            } else if (entry.form == SettingForm::LongNumber) {
                value = ProfileLongNumber(text, value);
            } else {
                value = ProfileNumber(text, value);
            }
        },
        entry.field);
}

std::string WrittenText(const LobbySettingKey& entry, const LobbySettings& settings) {
    return std::visit(
        [&](auto field) -> std::string {
            const auto& value = settings.*field;
            using Value = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Value, std::string>) {
                if (entry.form == SettingForm::TrimmedText) return TrimSpaces(value);
                if (entry.form == SettingForm::GameName) return FilterGameName(value);
                return value;
            } else if constexpr (std::is_same_v<Value, bool>) {
                if (entry.form == SettingForm::Flag) return value ? "-1" : "0";
                return value ? "1" : "0";
            } else {
                return std::to_string(value);
            }
        },
        entry.field);
}

void Say(const std::string& line) {
    std::fprintf(stderr, "voidrun: %s\n", line.c_str());
    std::fflush(stderr);
}

}  // namespace

LobbySettings LobbySettingsOf(const LobbyControls& controls) {
    using C = LobbyControl;
    LobbySettings s;
    s.ServerListWidth = controls.window.width;
    s.ServerListHeight = controls.window.height;
    s.ServerListLeft = controls.window.left;
    s.ServerListTop = controls.window.top;
    s.GameNameWidth = controls.columns[0].width;
    s.PlayersWidth = controls.columns[1].width;
    s.PingWidth = controls.columns[2].width;
    s.HostWidth = controls.columns[3].width;
    s.UseDirectX = controls[C::optDX8].value;
    s.FullScreen = controls[C::optFullScreen].value;
    s.ListServer = controls[C::txtListServerAddr].text;
    s.Player = controls[C::txtPlayer].text;
    s.Game = controls[C::txtGame].text;
    s.ForceIP = controls[C::chkForceIP].value;
    s.IP = controls[C::txtIP].text;
    return s;
}

LobbySettings LoadLobbySettings(INIClass& ini, const LobbySettings& current) {
    RemoveStaleSettingsTemporaries(ini.FileName);
    const SettingsFileRead file = ReadSettingsFile(ini.FileName);
    if (file.status == SettingsFileRead::Status::TooLarge) {
        Say("the settings in " + ini.FileName + " are not read (" + file.problem +
            "): the defaults are used, and the file is left as it is");
    } else if (file.status == SettingsFileRead::Status::Unreadable) {
        Say("the settings in " + ini.FileName + " cannot be read (" + file.problem +
            "): the defaults are used");
    }
    const IniText text(file.status == SettingsFileRead::Status::Read ? file.contents : "");
    LobbySettings s = current;
    for (const LobbySettingKey& entry : kLobbySettingKeys) {
        ReadKey(entry, text.Find(entry.section, entry.key), s);
    }
    return s;
}

LobbySettingsSave SaveLobbySettings(INIClass& ini, const LobbySettings& settings) {
    LobbySettingsSave result;
    // Read again, so that what else the file holds, and what was written to it since the start,
    // stays in it.
    const SettingsFileRead file = ReadSettingsFile(ini.FileName);
    if (file.status == SettingsFileRead::Status::TooLarge ||
        file.status == SettingsFileRead::Status::Unreadable) {
        result.problem = "the file is left as it is: " + file.problem;
    } else {
        IniText text(file.contents);
        for (const LobbySettingKey& entry : kLobbySettingKeys) {
            text.Set(entry.section, entry.key, WrittenText(entry, settings));
        }
        result.saved = ReplaceSettingsFile(ini.FileName, text.Text(), result.problem);
    }
    if (!result.saved)
        Say("the settings were not saved to " + ini.FileName + ": " + result.problem);
    return result;
}

}  // namespace voidrun
