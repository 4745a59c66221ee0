// The lobby window's load, layout, settings, option rules, refresh and pings.
#include "lobby/server_list_window.h"

#include <poll.h>

#include <algorithm>
#include <utility>

#include "base/tick.h"
#include "base/version.h"
#include "lobby/ini_file.h"
#include "lobby/lobby_settings.h"
#include "net/http_client.h"
#include "net/socket_layer.h"

namespace voidrun {

namespace {}  // namespace

// The controls start as the design with the default list server. Form_Load has to run before
// SetWindowSize can lay anything out, since it measures distances_.
ServerListWindow::ServerListWindow(LobbyEnvironment env)
    : env_(std::move(env)), controls_(DesignControls(kDefaultListServer)) {}

void ServerListWindow::ShowBox(const std::string& text) {
    env_.boxes.ShowMessage(kProgramTitle, text, MessageIcon::None);
}

void ServerListWindow::SetStatus(const std::string& text) {
    std::string& shown = controls_[LobbyControl::lblStatus].text;
    // An unchanged text returns early, so onStatus hears of changes only.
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

// The first outcome stands: once the lobby is Closed, a later MustEnd from an unwinding refresh
// changes nothing.
void ServerListWindow::Finish(LobbyOutcome outcome) {
    if (!Finished()) outcome_ = outcome;
}

void ServerListWindow::OnLobbyEvent(LobbyEvent event) {
    // Once the lobby has ended nothing it shows can act any more.
    if (Finished()) return;
    switch (event) {
        case LobbyEvent::cmdStop_Click:
            cmdStop_Click();
            break;
        case LobbyEvent::btnRefresh_Click:
            // Events arrive after the frame that saw them was drawn, so the button may have been
            // disabled since. During a refresh this test also keeps a second one from starting
            // inside the first.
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
            // Brings the address box in line with the new tick; the handler itself does not toggle
            // anything.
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
    // Size and layout change together, so no caller sees the new size with the old control places.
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
    AbandonTask();
    unanswered_.clear();
    SaveSettings();
    CloseHostSocket();
    Finish(LobbyOutcome::Closed);
}

LobbySettingsSave ServerListWindow::SaveSettings() {
    INIClass ini;
    ini.FileName = env_.settingsFile;
    return SaveLobbySettings(ini, LobbySettingsOf(controls_));
}

void ServerListWindow::SaveSettingsSayingFailure() {
    const LobbySettingsSave save = SaveSettings();
    std::string& shown = controls_[LobbyControl::lblStatus].text;
    const bool showingFailure = shown.starts_with(kSettingsNotSavedText);
    if (save) {
        // A failure the line still shows is over now: the line goes back to what it said.
        if (showingFailure) SetStatus(statusBeforeSaveFailure_);
        return;
    }
    // While a refresh or a host's start runs, its own steps have the line.
    if (!controls_.visible || Busy()) return;
    if (!showingFailure) statusBeforeSaveFailure_ = shown;
    SetStatus(kSettingsNotSavedText + save.problem);
}

// ---- option groups and the Force IP box ----

void ServerListWindow::ChooseEngine(bool sprites) {
    if (sprites) {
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
    // Full Screen becomes selectable again but is not chosen; the view stays as it was.
    controls_[LobbyControl::optFullScreen].enabled = true;
}

void ServerListWindow::optClassic_Click() {
    controls_[LobbyControl::optClassic].value = true;
    controls_[LobbyControl::optDX8].value = false;
    // Moves the choice to Windowed before Full Screen is disabled, so a disabled option does not
    // stay chosen.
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
    // The text is kept while the box is disabled, so ticking again brings the earlier address
    // back.
    ip.enabled = controls_[LobbyControl::chkForceIP].value;
    ip.backColour = ip.enabled ? kWindowBackground : kInactiveCaptionText;
}

void ServerListWindow::cmdStop_Click() {
    // Stop ends a list-server request; the pings and the search go on.
    if (!call_) return;
    switch (task_) {
        case Task::Refresh:
            if (step_ == Step::Listing) {
                AbandonTask();
                SetStatus(kStoppedStatus);
                SetIdle();
            } else {
                call_.reset();
                RefreshEnded();
            }
            return;
        case Task::Host:
            AbandonTask();
            CloseHostSocket();
            SetStatus(kStoppedStatus);
            SetIdle();
            return;
        case Task::RemoveOwn:
            removalDeadline_ = Now();
            return;
        case Task::None:
            return;
    }
}

// ---- the frame's update ----

void ServerListWindow::Update(int32_t now) {
    if (Finished()) return;
    std::erase_if(unanswered_,
                  [now](const std::unique_ptr<ListServerCall>& call) { return call->Poll(now); });
    switch (task_) {
        case Task::None:
            return;
        case Task::Refresh:
            if (step_ == Step::Pinging) {
                UpdatePings(now);
                return;
            }
            if (step_ == Step::Removing) {
                // The removal's answer is not read: the refresh is done once the request has
                // gone out, and the connection stays open until the server closes it.
                call_->Poll(now);
                if (call_->MustEnd()) {
                    Finish(LobbyOutcome::MustEnd);
                    return;
                }
                if (!call_->Sent()) return;
                if (!call_->Ended()) unanswered_.push_back(std::move(call_));
                call_.reset();
                RefreshEnded();
                return;
            }
            if (!call_->Poll(now)) return;
            if (call_->MustEnd()) {
                Finish(LobbyOutcome::MustEnd);
                return;
            }
            ListArrived(now);
            return;
        case Task::Host:
            if (step_ == Step::LookingUpAddress) {
                if (!localLookup_->Poll()) return;
                const std::optional<std::string> address = localLookup_->Address();
                localLookup_.reset();
                if (!address || address->empty()) {
                    task_ = Task::None;
                    ShowBox("Error retrieving local IP");
                    SetIdle();
                    return;
                }
                StartAdding(*address, now);
                return;
            }
            if (call_->Poll(now)) AddEnded();
            return;
        case Task::RemoveOwn:
            if (!call_->Poll(now)) {
                if (!removalDeadline_ || TicksSince(now, *removalDeadline_) < 0) return;
            }
            if (call_->MustEnd()) {
                Finish(LobbyOutcome::MustEnd);
                return;
            }
            call_.reset();
            task_ = Task::None;
            removalDeadline_.reset();
            SetIdle();
            if (afterRemoval_ == AfterRemoval::Close) {
                Form_Unload();
            } else {
                RefreshServerList();
            }
            return;
    }
}

void ServerListWindow::WaitForActivity(int limitMs) {
    std::vector<pollfd> waits;
    auto add = [&waits](int fd, short events) {
        if (fd >= 0) waits.push_back({fd, events, 0});
    };
    int timeout = std::max(0, limitMs);
    const int32_t now = Now();
    if (call_) add(call_->WaitDescriptor(), call_->WaitsToWrite() ? POLLOUT : POLLIN);
    for (const std::unique_ptr<ListServerCall>& call : unanswered_) {
        add(call->WaitDescriptor(), POLLIN);
    }
    if (localLookup_) add(localLookup_->WakeDescriptor(), POLLIN);
    if (pings_) {
        add(pingSocket_, POLLIN);
        const int32_t due = pings_->NextDueIn(now);
        if (due >= 0) timeout = std::min(timeout, due);
    }
    if (lan_) {
        add(lan_->Socket(), POLLIN);
        const int32_t due = lan_->NextDueIn(now);
        if (due >= 0) timeout = std::min(timeout, due);
    }
    if (waits.empty()) {
        if (timeout > 0) poll(nullptr, 0, timeout);
        return;
    }
    poll(waits.data(), waits.size(), timeout);
}

void ServerListWindow::AbandonTask() {
    call_.reset();
    pings_.reset();
    lan_.reset();
    localLookup_.reset();
    removalDeadline_.reset();
    if (pingSocket_ >= 0) {
        CloseSocket(pingSocket_);
        pingSocket_ = -1;
    }
    task_ = Task::None;
}

ListServerAddress ServerListWindow::ListServerFromControls() const {
    ListServerAddress address;
    address.url = SplitUrl(controls_[LobbyControl::txtListServerAddr].text);
    return address;
}

}  // namespace voidrun
