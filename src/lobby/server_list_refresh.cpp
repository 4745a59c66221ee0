// The lobby's refresh as steps of its frames: the list request, the pings and the LAN search,
// the removal of the silent games.
#include <algorithm>
#include <utility>

#include "base/tick.h"
#include "lobby/net_error_box.h"
#include "lobby/server_list_window.h"
#include "net/socket_layer.h"

namespace voidrun {

namespace {

// Room for the answers of thousands of hosts pinged at once.
constexpr int kPingReceiveBuffer = 4 << 20;

}  // namespace

void ServerListWindow::btnRefresh_Click() {
    RefreshServerList();
}

void ServerListWindow::RefreshServerList() {
    AbandonTask();
    SetBusy();
    task_ = Task::Refresh;
    step_ = Step::Listing;
    listServer_ = ListServerFromControls();
    SetStatus("Connecting to ListServer...");
    call_ = std::make_unique<ListServerCall>(env_.boxes, listServer_, env_.listServerPort,
                                             ListGamesBody(), Now(),
                                             [this](const std::string& text) { SetStatus(text); });
    // A failure that is known at once (no socket, a name that cannot be one) ends here.
    Update(Now());
}

void ServerListWindow::ListArrived(int32_t now) {
    listServer_ = call_->Address();
    // Only a reply with status 200 is the list; anything else (a redirect, a server error, no
    // status line at all) counts as no list received.
    const std::string body = call_->StatusCode() == 200 ? call_->Body() : std::string();
    call_.reset();

    SetStatus("Data received.");
    const ListReply reply = ReadListReply(body);
    if (reply.kind == ListReplyKind::Error) {
        task_ = Task::None;
        SetStatus("Error retrieving games list.");
        ShowBox("Error retrieving games list.");
        SetIdle();
        return;
    }
    controls_.rows.clear();
    controls_.selectedKey.clear();
    rowPlaces_.clear();
    // Nothing to ping from the list: "EMPTY", or the server could not be reached, or it sent no
    // record that can be read. The local network may still have games.
    nothingListed_ = reply.kind == ListReplyKind::NoGames ? "No games found." : kNoListStatus;
    const std::vector<LanTarget> lan =
        env_.lanTargets ? env_.lanTargets() : std::vector<LanTarget>{};
    entries_ = reply.entries;
    listHadEntries_ = !entries_.empty();
    if (entries_.empty() && lan.empty()) {
        task_ = Task::None;
        SetStatus(nothingListed_);
        SetIdle();
        return;
    }

    SetStatus("Pinging game servers...");
    step_ = Step::Pinging;
    pingSocket_ = OpenSocket(SocketType::Datagram);
    if (pingSocket_ == kNoSocket) {
        ShowNetError(env_.boxes, {NetFailure::NoSocket});
        task_ = Task::None;
        Finish(LobbyOutcome::MustEnd);
        return;
    }
    RaiseReceiveBuffer(pingSocket_, kPingReceiveBuffer);
    listedHosts_.clear();
    for (const ServerEntry& entry : entries_) listedHosts_.insert(entry.HostIP);
    pings_ = std::make_unique<PingRound>(pingSocket_, env_.gamePort, entries_);
    // Listed addresses that are not dotted IPv4 text count as silent; one box names the first
    // and how many there were, however long the list, before the first "P" leaves.
    if (pings_->Malformed() > 0) {
        std::string text = "Unable to resolve IP address from " + pings_->FirstMalformed() + ".";
        if (pings_->Malformed() > 1) {
            text += "  " + std::to_string(pings_->Malformed()) +
                    " listed games have an address that is not one.";
        }
        env_.boxes.ShowMessage("Unable To Resolve IP", text, MessageIcon::Critical);
        if (Finished()) return;
        now = Now();
    }
    if (!lan.empty()) {
        lan_ = std::make_unique<LanSearch>(
            lan, env_.gamePort, now, kPingTimeoutMs,
            [this](const std::string& address) { return listedHosts_.contains(address); });
    }
    UpdatePings(now);
}

void ServerListWindow::UpdatePings(int32_t now) {
    std::vector<PingAnswer> answers;
    pings_->Update(now, answers);
    AddServerRows(answers);
    if (lan_) {
        lan_->Update(now, controls_.rows);
        // Rows of the local network follow every listed game.
        rowPlaces_.resize(controls_.rows.size(), entries_.size());
    }
    if (pings_->Done() && (!lan_ || lan_->Done(now))) PingsEnded(now);
}

void ServerListWindow::AddServerRows(std::vector<PingAnswer>& answers) {
    if (answers.empty()) return;
    std::vector<std::pair<std::size_t, ListRow>> added;
    added.reserve(answers.size());
    for (PingAnswer& answer : answers) {
        const std::optional<PingReply> parsed =
            ParsePingReply(std::string(1, kPingReplyKind) + answer.reply);
        if (!parsed) continue;
        const ServerEntry& entry = entries_[answer.index];
        ListRow row;
        row.text = entry.Name;
        row.key = entry.HostIP;
        row.players = std::to_string(parsed->playerCount);
        row.ping = std::to_string(answer.roundTrip);
        row.hostPlayer = parsed->hostName;
        added.emplace_back(answer.index, std::move(row));
    }
    if (added.empty()) return;
    std::stable_sort(added.begin(), added.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<ListRow>& rows = controls_.rows;
    // Answers mostly come in list order: then the new rows simply follow the ones shown.
    if (rowPlaces_.empty() || rowPlaces_.back() < added.front().first) {
        for (auto& [place, row] : added) {
            rowPlaces_.push_back(place);
            rows.push_back(std::move(row));
        }
        return;
    }
    // Otherwise one merge of the shown rows with this update's new ones, both in list order.
    std::vector<ListRow> merged;
    std::vector<std::size_t> places;
    merged.reserve(rows.size() + added.size());
    places.reserve(rows.size() + added.size());
    std::size_t shown = 0;
    for (auto& [place, row] : added) {
        while (shown < rows.size() && rowPlaces_[shown] <= place) {
            places.push_back(rowPlaces_[shown]);
            merged.push_back(std::move(rows[shown++]));
        }
        places.push_back(place);
        merged.push_back(std::move(row));
    }
    for (; shown < rows.size(); ++shown) {
        places.push_back(rowPlaces_[shown]);
        merged.push_back(std::move(rows[shown]));
    }
    rows = std::move(merged);
    rowPlaces_ = std::move(places);
}

void ServerListWindow::PingsEnded(int32_t now) {
    const std::vector<std::string> silent = pings_->SilentNames(entries_);
    pings_.reset();
    lan_.reset();
    CloseSocket(pingSocket_);
    pingSocket_ = -1;
    std::vector<std::string> named;
    for (const std::string& name : silent) {
        if (!name.empty()) named.push_back(name);
    }
    if (named.empty()) {
        RefreshEnded();
        return;
    }
    SetStatus("Removing inactive games...");
    step_ = Step::Removing;
    call_ = std::make_unique<ListServerCall>(env_.boxes, listServer_, env_.listServerPort,
                                             RemoveGamesBody(named), now);
    Update(now);
}

void ServerListWindow::RefreshEnded() {
    task_ = Task::None;
    SetIdle();
    SetStatus(!listHadEntries_ && controls_.rows.empty() ? nothingListed_ : "Done.");
}

}  // namespace voidrun
