// libFuzzer target: arbitrary settings.ini contents through the INI reader and writer.
//
// The first input byte picks one of the lobby's fifteen keys; the rest is the file. Every key is
// read as text and as a number; then the picked key is written, and the new text must give the
// written value for it while every other key reads as before.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "lobby/ini_file.h"

namespace {

using namespace voidrun;

struct Key {
    const char* section;
    const char* name;
};

constexpr std::array<Key, 15> kKeys = {{
    {"Windows", "ServerListWidth"},
    {"Windows", "ServerListHeight"},
    {"Windows", "ServerListLeft"},
    {"Windows", "ServerListTop"},
    {"List", "GameNameWidth"},
    {"List", "PlayersWidth"},
    {"List", "PingWidth"},
    {"List", "HostWidth"},
    {"Graphics", "UseDirectX"},
    {"Graphics", "FullScreen"},
    {"User", "ListServer"},
    {"User", "Player"},
    {"User", "Game"},
    {"User", "ForceIP"},
    {"User", "IP"},
}};

void Check(bool holds) {
    if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const Key& picked = kKeys[data[0] % kKeys.size()];
    const std::string contents(reinterpret_cast<const char*>(data + 1), size - 1);

    std::array<std::optional<std::string>, kKeys.size()> before;
    for (std::size_t i = 0; i < kKeys.size(); ++i) {
        before[i] = FindProfileValue(contents, kKeys[i].section, kKeys[i].name);
        const int16_t number = ProfileNumber(before[i], -1);
        Check(before[i] || number == -1);
    }

    const std::string value = data[0] & 0x80 ? "  Big Fight\r\n[User]\nPlayer=x" : "-32768";
    const std::string written = SetProfileValue(contents, picked.section, picked.name, value);
    for (std::size_t i = 0; i < kKeys.size(); ++i) {
        const std::optional<std::string> after =
            FindProfileValue(written, kKeys[i].section, kKeys[i].name);
        if (&kKeys[i] == &picked) {
            Check(after == (data[0] & 0x80 ? "Big Fight  [User] Player=x" : "-32768"));
        } else {
            Check(after == before[i]);
        }
    }
    return 0;
}
