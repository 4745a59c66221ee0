// Host Game and Join Game: the checks, the settings, the registration and the hand-over.
#include <algorithm>

#include "base/tick.h"
#include "game/bot_pilot.h"
#include "game/game_state.h"
#include "lobby/lobby_settings.h"
#include "lobby/local_address.h"
#include "lobby/net_error_box.h"
#include "lobby/server_list_window.h"
#include "net/http_client.h"
#include "net/socket_layer.h"

namespace voidrun {

bool ServerListWindow::TakePlayerName() {
    session_.PlayerName = TrimSpaces(controls_[LobbyControl::txtPlayer].text);
    if (!session_.PlayerName.empty()) return true;
    ShowBox(kEnterPlayerNameText);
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
        ShowBox("Enter a game name.");
        controls_.focus = C::txtGame;
        return;
    }
    TakeGraphicsChoice();
    // Whatever the box holds, the game gets no count it cannot fly.
    session_.Bots = static_cast<int16_t>(std::clamp(controls_[C::updBots].number, 0, kMaxBots));
    SaveSettingsSayingFailure();

    if (controls_[C::chkForceIP].value) {
        const std::string address = TrimSpaces(controls_[C::txtIP].text);
        if (address.empty()) {
            ShowBox("You must enter an ip address in order to force an IP.");
            controls_.focus = C::txtIP;
            return;
        }
        StartAdding(address, Now());
        return;
    }
    // No second Host, Join or Refresh may start while the name is looked up.
    controls_[C::btnJoin].enabled = false;
    controls_[C::btnHost].enabled = false;
    controls_[C::btnRefresh].enabled = false;
    if (env_.localAddress) {
        const std::optional<std::string> address = env_.localAddress();
        if (!address || address->empty()) {
            ShowBox("Error retrieving local IP");
            SetIdle();
            return;
        }
        StartAdding(*address, Now());
        return;
    }
    task_ = Task::Host;
    step_ = Step::LookingUpAddress;
    localLookup_ = std::make_unique<LocalAddressLookup>();
    Update(Now());
}

void ServerListWindow::StartAdding(const std::string& address, int32_t now) {
    using C = LobbyControl;
    // The game's own socket first: a game whose port is taken could never answer, so it is
    // not registered at all.
    CloseHostSocket();
    task_ = Task::None;
    hostSocket_ = OpenSocket(SocketType::Datagram);
    if (hostSocket_ == kNoSocket) {
        ShowNetError(env_.boxes, {NetFailure::NoSocket});
        Finish(LobbyOutcome::MustEnd);
        return;
    }
    if (const NetOutcome failure = BindSocket(hostSocket_, env_.gamePort)) {
        ShowNetError(env_.boxes, *failure);
        CloseHostSocket();
        SetIdle();
        return;
    }

    SetBusy();
    // The hosting game answers this list server's checks whatever its ping limits.
    session_.ListServer = controls_[C::txtListServerAddr].text;
    task_ = Task::Host;
    step_ = Step::Adding;
    SetStatus("Adding game to list...");
    ListServerAddress server;
    server.url = SplitUrl(session_.ListServer);
    call_ = std::make_unique<ListServerCall>(env_.boxes, server, env_.listServerPort,
                                             AddGameBody(session_.GameName, address), now);
    Update(now);
}

void ServerListWindow::AddEnded() {
    const bool mustEnd = call_->MustEnd();
    const std::string body = call_->Body();
    call_.reset();
    task_ = Task::None;
    if (mustEnd) {
        CloseHostSocket();
        Finish(LobbyOutcome::MustEnd);
        return;
    }
    switch (ReadAddReply(body)) {
        case AddReply::Success:
            session_.HostAddress.clear();
            session_.StartNotice.clear();
            hosted_ = true;
            Finish(LobbyOutcome::HandOver);
            return;
        case AddReply::Exists:
            SetStatus(kGameExistsText);
            ShowBox(kGameExistsText);
            break;
        case AddReply::ListServerError:
            SetStatus(kListServerErrorText);
            ShowBox(kListServerErrorText);
            if (Finished()) break;
            // Players on this network find the game without the list server, so it is hosted
            // all the same, listed nowhere; there is then nothing to take off the list later.
            SetStatus(kNotListedText);
            session_.HostAddress.clear();
            session_.StartNotice = kNotListedText;
            hosted_ = false;
            Finish(LobbyOutcome::HandOver);
            return;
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
    // The host decides on computer players; a joining game has none of its own.
    session_.Bots = 0;
    SaveSettingsSayingFailure();
    controls_[C::btnJoin].enabled = false;
    controls_[C::btnHost].enabled = false;
    controls_[C::btnRefresh].enabled = false;
    // An empty address would mean hosting: without a selected game there is nothing to join.
    const std::string& key = controls_.selectedKey;
    const bool listed = std::any_of(controls_.rows.begin(), controls_.rows.end(),
                                    [&key](const ListRow& row) { return row.key == key; });
    if (key.empty() || !listed) {
        ShowBox(kSelectGameText);
        // Whatever was under way goes on.
        if (Busy()) {
            SetBusy();
        } else {
            SetIdle();
        }
        return;
    }
    // The join starts at once: the rest of a refresh or a host's start is not carried out.
    AbandonTask();
    CloseHostSocket();
    session_.HostAddress = key;
    session_.StartNotice.clear();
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
    hostSocket_ = kNoSocket;
}

void ServerListWindow::RemoveHostedGame(int32_t limitMs) {
    const int32_t now = Now();
    // Its socket is closed by now, so the list server finds the host silent and can drop the
    // name at once for whoever wants it next.
    SetBusy();
    SetStatus(kRemovingOwnGameStatus);
    task_ = Task::RemoveOwn;
    removalDeadline_.reset();
    if (limitMs > 0) removalDeadline_ = now + limitMs;
    call_ =
        std::make_unique<ListServerCall>(env_.boxes, ListServerFromControls(), env_.listServerPort,
                                         RemoveGamesBody({session_.GameName}), now);
    Update(now);
}

void ServerListWindow::ReturnFromGame() {
    if (outcome_ != LobbyOutcome::HandOver) return;
    CloseHostSocket();
    outcome_ = LobbyOutcome::Open;
    SetIdle();
    controls_.visible = true;
    afterRemoval_ = AfterRemoval::Refresh;
    if (hosted_) {
        hosted_ = false;
        RemoveHostedGame(0);
        return;
    }
    RefreshServerList();
}

void ServerListWindow::EndAfterGame() {
    if (outcome_ != LobbyOutcome::HandOver) return;
    CloseHostSocket();
    outcome_ = LobbyOutcome::Open;
    afterRemoval_ = AfterRemoval::Close;
    if (hosted_) {
        hosted_ = false;
        RemoveHostedGame(kOwnRemovalLimitMs);
        return;
    }
    Form_Unload();
}

}  // namespace voidrun
