// Host Game and Join Game: the checks, the settings, the registration and the hand-over.
#include <algorithm>

#include "game/game_state.h"
#include "game/tick.h"
#include "lobby/lobby_settings.h"
#include "lobby/local_address.h"
#include "lobby/server_list_window.h"
#include "net/http_client.h"
#include "net/socket_layer.h"

namespace voidrun {

std::string ServerListWindow::GetLocalIP() {
    // The lookup runs beside the window; a lobby closed meanwhile ends the wait.
    const std::optional<std::string> address =
        env_.localAddress ? env_.localAddress() : LocalIPv4Address([this] {
            YieldToWindow();
            return !Finished();
        });
    if (Finished()) return "ERR";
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
        // No second Host, Join or Refresh may start while the name is looked up.
        controls_[C::btnJoin].enabled = false;
        controls_[C::btnHost].enabled = false;
        controls_[C::btnRefresh].enabled = false;
        address = GetLocalIP();
        if (Finished()) return;
        if (address == "ERR") {
            SetIdle();
            return;
        }
    }

    // The game's own socket first: a game whose port is taken could never answer, so it is
    // not registered at all.
    CloseHostSocket();
    StartWinsock();  // cannot fail on this platform
    hostSocket_ = OpenSocket(env_.boxes, SocketType::Datagram);
    if (hostSocket_ == kNoSocket) {
        StopWinsock();
        Finish(LobbyOutcome::MustEnd);
        return;
    }
    if (BindSocket(env_.boxes, hostSocket_, env_.gamePort) != 0) {
        CloseHostSocket();
        SetIdle();
        return;
    }

    SetBusy();
    HttpClientContext http = HttpContext();
    // The hosting game answers this list server's checks whatever its ping limits.
    session_.ListServer = controls_[C::txtListServerAddr].text;
    const ListServerTarget target = ResolveListServer(http, session_.ListServer);
    if (!target.stopped && !Finished()) SetStatus("Adding game to list...");
    const std::string body = RequestAddGame(http, target, session_.GameName, address);
    if (http.mustEnd) Finish(LobbyOutcome::MustEnd);
    if (Finished()) {
        CloseHostSocket();
        return;
    }
    if (StopRequested) {
        CloseHostSocket();
        SetStatus(kStoppedStatus);
        SetIdle();
        return;
    }
    switch (ReadAddReply(body)) {
        case AddReply::Success:
            session_.HostAddress.clear();
            hosted_ = true;
            Finish(LobbyOutcome::HandOver);
            return;
        case AddReply::Exists:
            SetStatus(kGameExistsText);
            Message(kGameExistsText);
            break;
        case AddReply::ListServerError:
            SetStatus(kListServerErrorText);
            Message(kListServerErrorText);
            break;
    }
    CloseHostSocket();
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
    hosted_ = false;
    Finish(LobbyOutcome::HandOver);
}

int32_t ServerListWindow::TakeHostSocket() {
    const int32_t socket = hostSocket_;
    hostSocket_ = kNoSocket;
    return socket;
}

void ServerListWindow::CloseHostSocket() {
    if (hostSocket_ == kNoSocket) return;
    CloseSocket(hostSocket_);
    StopWinsock();
    hostSocket_ = kNoSocket;
}

void ServerListWindow::RemoveHostedGame(int32_t limitMs) {
    if (!hosted_) return;
    hosted_ = false;
    // Its socket is closed by now, so the list server finds the host silent and can drop the
    // name at once for whoever wants it next.
    SetBusy();
    SetStatus(kRemovingOwnGameStatus);
    HttpClientContext http = HttpContext();
    const int32_t start = env_.clock.GetTickCount();
    if (limitMs > 0) {
        http.doEvents = [this, start, limitMs] {
            YieldToWindow();
            if (TicksSince(env_.clock.GetTickCount(), start) >= limitMs) StopRequested = true;
        };
    }
    const ListServerTarget target =
        ResolveListServer(http, controls_[LobbyControl::txtListServerAddr].text);
    RequestRemoveGames(http, target, {session_.GameName});
    if (http.mustEnd) Finish(LobbyOutcome::MustEnd);
    StopRequested = false;
    if (!Finished()) SetIdle();
}

void ServerListWindow::ReturnFromGame() {
    if (outcome_ != LobbyOutcome::HandOver) return;
    CloseHostSocket();
    outcome_ = LobbyOutcome::Open;
    SetIdle();
    controls_.visible = true;
    RemoveHostedGame(0);
    if (Finished()) return;
    RefreshServerList();
}

void ServerListWindow::EndAfterGame() {
    if (outcome_ != LobbyOutcome::HandOver) return;
    CloseHostSocket();
    outcome_ = LobbyOutcome::Open;
    RemoveHostedGame(kOwnRemovalLimitMs);
    Form_Unload();
}

}  // namespace voidrun
