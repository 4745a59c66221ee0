// Host Game and Join Game: the checks, the settings, the registration and the hand-over.
#include <algorithm>

#include "game/game_state.h"
#include "lobby/lobby_settings.h"
#include "lobby/local_address.h"
#include "lobby/server_list_window.h"
#include "net/http_client.h"

namespace voidrun {

std::string ServerListWindow::GetLocalIP() {
    const std::optional<std::string> address =
        env_.localAddress ? env_.localAddress() : LocalIPv4Address();
    if (!address || address->empty()) {
        Message("Error retrieving local IP");
        return "ERR";
    }
    return *address;
}

bool ServerListWindow::TakePlayerName() {
    session_.PlayerName = TrimSpaces(controls_[LobbyControl::txtPlayer].text);
    if (!session_.PlayerName.empty()) return true;
    Message(kEnterPlayerNameText);
    controls_.focus = LobbyControl::txtPlayer;
    return false;
}

void ServerListWindow::TakeGraphicsChoice() {
    session_.UseDirectX = controls_[LobbyControl::optDX8].value ? kTrue : kFalse;
    session_.Windowed = controls_[LobbyControl::optWindowed].value ? kTrue : kFalse;
}

void ServerListWindow::btnHost_Click() {
    using C = LobbyControl;
    if (!TakePlayerName()) return;
    session_.GameName = FilterGameName(controls_[C::txtGame].text);
    if (session_.GameName.empty()) {
        Message("Enter a game name.");
        controls_.focus = C::txtGame;
        return;
    }
    TakeGraphicsChoice();
    SaveSettings();

    std::string address;
    if (controls_[C::chkForceIP].value) {
        address = TrimSpaces(controls_[C::txtIP].text);
        if (address.empty()) {
            Message("You must enter an ip address in order to force an IP.");
            controls_.focus = C::txtIP;
            return;
        }
    } else {
        address = GetLocalIP();
        if (address == "ERR") return;
    }

    SetBusy();
    HttpClientContext http = HttpContext();
    const ListServerTarget target = ResolveListServer(http, controls_[C::txtListServerAddr].text);
    SetStatus("Adding game to list...");
    const std::string body = RequestAddGame(http, target, session_.GameName, address);
    if (http.mustEnd) Finish(LobbyOutcome::MustEnd);
    if (Finished()) return;
    if (StopRequested) {
        SetIdle();
        return;
    }
    switch (ReadAddReply(body)) {
        case AddReply::Success:
            session_.HostAddress.clear();
            Finish(LobbyOutcome::HandOver);
            return;
        case AddReply::Exists:
            Message("A game by that name already exists.  Choose another.");
            break;
        case AddReply::ListServerError:
            Message("ListServer Error");
            break;
    }
    SetIdle();
}

void ServerListWindow::btnJoin_Click() {
    Join();
}

void ServerListWindow::listServers_DblClick() {
    Join();
}

void ServerListWindow::Join() {
    using C = LobbyControl;
    if (!TakePlayerName()) return;
    TakeGraphicsChoice();
    SaveSettings();
    controls_[C::btnJoin].enabled = false;
    controls_[C::btnHost].enabled = false;
    controls_[C::btnRefresh].enabled = false;
    // An empty address would mean hosting: without a selected game there is nothing to join.
    const std::string& key = controls_.selectedKey;
    const bool listed = std::any_of(controls_.rows.begin(), controls_.rows.end(),
                                    [&key](const ListRow& row) { return row.key == key; });
    if (key.empty() || !listed) {
        Message(kSelectGameText);
        SetIdle();
        return;
    }
    session_.HostAddress = key;
    Finish(LobbyOutcome::HandOver);
}

}  // namespace voidrun
