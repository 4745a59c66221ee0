// The lobby window's load, layout, settings, option rules, refresh and pings.
#include "lobby/server_list_window.h"

#include <algorithm>
#include <utility>

#include "game/tick.h"
#include "lobby/ini_file.h"
#include "lobby/lobby_settings.h"
#include "net/http_client.h"
#include "net/socket_layer.h"
#include "net/socket_wait.h"

namespace voidrun {

namespace {

constexpr const char* kTitle = "Voidrun";

}  // namespace

ServerListWindow::ServerListWindow(LobbyEnvironment env)
    : env_(std::move(env)), controls_(DesignControls(kDefaultListServer)) {}

void ServerListWindow::Message(const std::string& text) {
    env_.boxes.ShowMessage(kTitle, text, MessageIcon::None);
}

void ServerListWindow::SetStatus(const std::string& text) {
    std::string& shown = controls_[LobbyControl::lblStatus].text;
    if (shown == text) return;
    shown = text;
    if (env_.onStatus) env_.onStatus(text);
}

void ServerListWindow::SetIdle() {
    controls_[LobbyControl::btnRefresh].enabled = true;
    controls_[LobbyControl::btnJoin].enabled = true;
    controls_[LobbyControl::btnHost].enabled = true;
    controls_[LobbyControl::cmdStop].enabled = false;
}

void ServerListWindow::SetBusy() {
    controls_[LobbyControl::btnRefresh].enabled = false;
    controls_[LobbyControl::btnJoin].enabled = false;
    controls_[LobbyControl::btnHost].enabled = false;
    controls_[LobbyControl::cmdStop].enabled = true;
}

void ServerListWindow::Finish(LobbyOutcome outcome) {
    if (!Finished()) outcome_ = outcome;
}

void ServerListWindow::YieldToWindow() {
    env_.events.DoEvents();
    if (Finished()) StopRequested = true;
}

HttpClientContext ServerListWindow::HttpContext() {
    return HttpClientContext{env_.clock, env_.boxes, [this] { YieldToWindow(); }, StopRequested,
                             env_.listServerPort};
}

void ServerListWindow::OnLobbyEvent(LobbyEvent event) {
    // Once the lobby has ended nothing it shows can act any more.
    if (Finished()) return;
    switch (event) {
        case LobbyEvent::cmdStop_Click:
            cmdStop_Click();
            break;
        case LobbyEvent::btnRefresh_Click:
            if (controls_[LobbyControl::btnRefresh].enabled) btnRefresh_Click();
            break;
        case LobbyEvent::btnJoin_Click:
            if (controls_[LobbyControl::btnJoin].enabled) btnJoin_Click();
            break;
        case LobbyEvent::btnHost_Click:
            if (controls_[LobbyControl::btnHost].enabled) btnHost_Click();
            break;
        case LobbyEvent::optDX8_Click:
            if (controls_[LobbyControl::optDX8].enabled) optDX8_Click();
            break;
        case LobbyEvent::optClassic_Click:
            if (controls_[LobbyControl::optClassic].enabled) optClassic_Click();
            break;
        case LobbyEvent::optFullScreen_Click:
            if (controls_[LobbyControl::optFullScreen].enabled) optFullScreen_Click();
            break;
        case LobbyEvent::optWindowed_Click:
            if (controls_[LobbyControl::optWindowed].enabled) optWindowed_Click();
            break;
        case LobbyEvent::chkForceIP_Click:
            // The box changes its tick before its handler runs, as a click does.
            controls_[LobbyControl::chkForceIP].value = !controls_[LobbyControl::chkForceIP].value;
            chkForceIP_Click();
            break;
        case LobbyEvent::listServers_DblClick:
            listServers_DblClick();
            break;
        case LobbyEvent::Form_Unload:
            Form_Unload();
            break;
    }
}

// ---- load, layout, close ----

void ServerListWindow::SetWindowSize(int32_t width, int32_t height) {
    controls_.window.width = width;
    controls_.window.height = height;
    Form_Resize();
}

void ServerListWindow::Form_Resize() {
    ApplyLayout(controls_, distances_);
}

void ServerListWindow::Form_Load() {
    using C = LobbyControl;
    distances_ = MeasureLayout(controls_, controls_.window.width, controls_.window.height);
    // Centred on the screen until the settings say otherwise.
    controls_.window.left = std::max(0, (env_.screenWidth - controls_.window.width) / 2);
    controls_.window.top = std::max(0, (env_.screenHeight - controls_.window.height) / 2);

    INIClass ini;
    ini.FileName = env_.settingsFile;
    // A missing key leaves its control as it is.
    const LobbySettings s = LoadLobbySettings(ini, LobbySettingsOf(controls_));

    SetWindowSize(s.ServerListWidth, s.ServerListHeight);
    controls_.window.left = s.ServerListLeft;
    controls_.window.top = s.ServerListTop;
    controls_.columns[0].width = s.GameNameWidth;
    controls_.columns[1].width = s.PlayersWidth;
    controls_.columns[2].width = s.PingWidth;
    controls_.columns[3].width = s.HostWidth;
    // Choosing an option by program runs its click behaviour, as a user's click would.
    ChooseEngine(s.UseDirectX);
    ChooseView(s.FullScreen);
    controls_[C::txtListServerAddr].text = s.ListServer;
    controls_[C::txtPlayer].text = s.Player;
    controls_[C::txtGame].text = s.Game;
    controls_[C::chkForceIP].value = s.ForceIP;
    controls_[C::txtIP].text = s.IP;
    chkForceIP_Click();

    if (!env_.acceleratedEngineAvailable || !env_.acceleratedEngineAvailable()) {
        ChooseEngine(false);
        controls_[C::optDX8].enabled = false;
    }

    controls_.visible = true;
    RefreshServerList();
}

void ServerListWindow::Form_Unload() {
    if (Finished()) return;
    SaveSettings();
    CloseHostSocket();
    Finish(LobbyOutcome::Closed);
}

LobbySettingsSave ServerListWindow::SaveSettings() {
    INIClass ini;
    ini.FileName = env_.settingsFile;
    return SaveLobbySettings(ini, LobbySettingsOf(controls_));
}

// ---- option groups and the Force IP box ----

void ServerListWindow::ChooseEngine(bool directX) {
    if (directX) {
        optDX8_Click();
    } else {
        optClassic_Click();
    }
}

void ServerListWindow::ChooseView(bool fullScreen) {
    if (fullScreen) {
        optFullScreen_Click();
    } else {
        optWindowed_Click();
    }
}

void ServerListWindow::optDX8_Click() {
    controls_[LobbyControl::optDX8].value = true;
    controls_[LobbyControl::optClassic].value = false;
    controls_[LobbyControl::optFullScreen].enabled = true;
}

void ServerListWindow::optClassic_Click() {
    controls_[LobbyControl::optClassic].value = true;
    controls_[LobbyControl::optDX8].value = false;
    optWindowed_Click();
    controls_[LobbyControl::optFullScreen].enabled = false;
}

void ServerListWindow::optFullScreen_Click() {
    controls_[LobbyControl::optFullScreen].value = true;
    controls_[LobbyControl::optWindowed].value = false;
}

void ServerListWindow::optWindowed_Click() {
    controls_[LobbyControl::optWindowed].value = true;
    controls_[LobbyControl::optFullScreen].value = false;
}

void ServerListWindow::chkForceIP_Click() {
    ControlState& ip = controls_[LobbyControl::txtIP];
    ip.enabled = controls_[LobbyControl::chkForceIP].value;
    ip.backColour = ip.enabled ? kWindowBackground : kInactiveCaptionText;
}

void ServerListWindow::cmdStop_Click() {
    StopRequested = true;
}

// ---- the refresh ----

void ServerListWindow::btnRefresh_Click() {
    RefreshServerList();
}

void ServerListWindow::RefreshServerList() {
    SetBusy();
    HttpClientContext http = HttpContext();
    const ListServerTarget target =
        ResolveListServer(http, controls_[LobbyControl::txtListServerAddr].text);
    if (Finished()) return;
    if (!target.stopped) SetStatus("Connecting to ListServer...");
    const std::string body =
        RequestGameList(http, target, [this](const std::string& text) { SetStatus(text); });
    if (http.mustEnd) Finish(LobbyOutcome::MustEnd);
    if (Finished()) return;
    if (StopRequested) {
        SetStatus(kStoppedStatus);
        SetIdle();
        return;
    }

    SetStatus("Data received.");
    const ListReply reply = ReadListReply(body);
    if (reply.kind == ListReplyKind::Error) {
        SetStatus("Error retrieving games list.");
        Message("Error retrieving games list.");
        SetIdle();
        return;
    }
    controls_.rows.clear();
    controls_.selectedKey.clear();
    // Nothing to ping from the list: "EMPTY", or the server could not be reached, or it sent no
    // record that can be read. The local network may still have games.
    const char* const nothingListed =
        reply.kind == ListReplyKind::NoGames ? "No games found." : kNoListStatus;
    const std::vector<uint32_t> lan = env_.lanTargets ? env_.lanTargets() : std::vector<uint32_t>{};
    if (reply.entries.empty() && lan.empty()) {
        SetStatus(nothingListed);
        SetIdle();
        return;
    }

    SetStatus("Pinging game servers...");
    StartWinsock();  // cannot fail on this platform
    const int32_t socket = OpenSocket(env_.boxes, SocketType::Datagram);
    if (socket == kNoSocket) {
        StopWinsock();
        Finish(LobbyOutcome::MustEnd);
        return;
    }
    listedHosts_.clear();
    for (const ServerEntry& entry : reply.entries) listedHosts_.push_back(entry.HostIP);
    StartLanSearch(socket, lan);
    std::vector<std::string> silent;
    for (const ServerEntry& entry : reply.entries) {
        const int32_t before = env_.clock.GetTickCount();
        const std::string answer = PingServer(entry, socket);
        const int32_t after = env_.clock.GetTickCount();
        if (Finished()) break;
        if (!answer.empty()) {
            AddServerRow(entry, answer, TicksSince(after, before));
        } else {
            silent.push_back(entry.Name);
        }
        YieldToWindow();
        if (Finished()) break;
    }
    if (!Finished()) CollectLanReplies(socket);
    lanStart_.reset();
    CloseSocket(socket);
    StopWinsock();
    if (Finished()) return;

    if (!silent.empty()) {
        SetStatus("Removing inactive games...");
        HttpClientContext removal = HttpContext();
        RequestRemoveGames(removal, target, silent);
        if (removal.mustEnd) Finish(LobbyOutcome::MustEnd);
        if (Finished()) return;
    }
    SetIdle();
    SetStatus(reply.entries.empty() && controls_.rows.empty() ? nothingListed : "Done.");
}

bool ServerListWindow::AddServerRow(const ServerEntry& entry, const std::string& reply,
                                    int32_t ping) {
    // A reply without a player count and "|" came from a live host that is not a game this
    // program can join: it is neither listed nor reported as silent.
    const std::optional<PingReply> parsed = ParsePingReply(std::string(1, kPingReplyKind) + reply);
    if (!parsed) return false;
    ListRow row;
    row.text = entry.Name;
    row.key = entry.HostIP;
    row.players = std::to_string(parsed->playerCount);
    row.ping = std::to_string(ping);
    row.hostPlayer = parsed->hostName;
    controls_.rows.push_back(std::move(row));
    return true;
}

std::string ServerListWindow::PingServer(const ServerEntry& entry, int32_t socket) {
    SocketAddress destination;
    if (MakeAddress(env_.boxes, destination, env_.gamePort, entry.HostIP, kNoAddress) != 0) {
        return {};
    }
    const int32_t start = env_.clock.GetTickCount();
    int32_t lastSend = start;
    bool sent = false;
    for (;;) {
        const int32_t now = env_.clock.GetTickCount();
        if (TicksSince(now, start) >= kPingTimeoutMs) return {};
        if (!sent || TicksSince(now, lastSend) > kPingResendMs) {
            lastSend = now;
            sent = true;
            SendText(socket, destination, std::string(1, kPingKind));
        }
        LanTurn(socket, now);
        SocketAddress from;
        const std::string text = ReceiveText(socket, from);
        if (!text.empty() && text[0] == kPingReplyKind) {
            if (from.SameEndpoint(destination)) return text.substr(1);
            TakeLanReply(text, from, now);
        }
        if (text.empty()) {
            // Sleep on the socket until a datagram comes, the next "P" is due or the time is up.
            const int32_t untilResend = kPingResendMs + 1 - TicksSince(now, lastSend);
            const int32_t untilEnd = kPingTimeoutMs - TicksSince(now, start);
            const int32_t wait = std::min({env_.waitTurnMs, untilResend, untilEnd});
            WaitUntilReadable(socket, std::max(0, wait));
        }
        YieldToWindow();
        if (Finished()) return {};
    }
}

}  // namespace voidrun
