// Pings of the listed hosts over one socket: due "P" and time-outs kept in order of their time.
#include "lobby/host_pings.h"

#include <netinet/in.h>

#include <utility>

#include "base/tick.h"
#include "net/message_catalogue.h"
#include "net/socket_layer.h"

namespace voidrun {
namespace {

// At most this many datagrams are read in one update, so that a flood cannot hold the window.
constexpr int kReadsPerUpdate = 20000;

}  // namespace

void HostPing::Begin(int32_t socket, int32_t now) {
    state_ = State::Pinging;
    start_ = now;
    lastSend_ = now;
    sends_ = 1;
    SendText(socket, destination_, std::string(1, kPingKind));
}

bool HostPing::Resend(int32_t socket, int32_t now) {
    if (Expire(now)) return false;
    if (TicksSince(now, lastSend_) > kPingResendMs) {
        lastSend_ = now;
        ++sends_;
        SendText(socket, destination_, std::string(1, kPingKind));
    }
    return true;
}

bool HostPing::Expire(int32_t now) {
    if (state_ != State::Pinging || InTime(now)) return false;
    state_ = State::Silent;
    return true;
}

bool HostPing::InTime(int32_t now) const {
    return TicksSince(now, start_) < kPingTimeoutMs;
}

void HostPing::Answer(std::string text, int32_t now) {
    state_ = State::Answered;
    reply_ = std::move(text);
    roundTrip_ = TicksSince(now, start_);
}

PingRound::PingRound(int32_t socket, uint16_t gamePort, const std::vector<ServerEntry>& entries)
    : socket_(socket) {
    hosts_.reserve(entries.size());
    pinged_.reserve(entries.size());
    byEndpoint_.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SocketAddress to;
        to.Family = AF_INET;
        to.Port = htons(gamePort);
        const std::optional<uint32_t> address = ParseDottedIPv4(entries[i].HostIP);
        to.Address = address.value_or(kNoAddress);
        hosts_.emplace_back(to);
        pinged_.push_back(address.has_value());
        if (!address) {
            if (malformed_ == 0) firstMalformed_ = entries[i].HostIP;
            ++malformed_;
            continue;
        }
        byEndpoint_.emplace(Key(to), i);
        ++open_;
    }
}

void PingRound::BeginHost(std::size_t index, int32_t now) {
    hosts_[index].Begin(socket_, now);
    resends_.push_back(index);
    expiries_.push_back(index);
}

void PingRound::StartWaiting(int32_t now) {
    // Every host at once, in list order: each has its own wait, so the silent ones cost the
    // refresh one wait in all rather than one each.
    while (nextToBegin_ < hosts_.size()) {
        const std::size_t index = nextToBegin_++;
        if (pinged_[index]) BeginHost(index, now);
    }
}

void PingRound::ReadReplies(int32_t now, std::vector<PingAnswer>& answers) {
    for (int i = 0; i < kReadsPerUpdate; ++i) {
        SocketAddress from;
        std::string text = ReceiveText(socket_, from);
        if (text.empty()) return;
        // Only a "V" from the pinged address and port counts; every other datagram is dropped.
        if (text[0] != kPingReplyKind) continue;
        const auto found = byEndpoint_.find(Key(from));
        if (found == byEndpoint_.end()) continue;
        HostPing& host = hosts_[found->second];
        if (host.Current() != HostPing::State::Pinging || !host.InTime(now)) continue;
        host.Answer(text.substr(1), now);
        --open_;
        answers.push_back({found->second, host.Reply(), host.RoundTrip()});
    }
}

void PingRound::Update(int32_t now, std::vector<PingAnswer>& answers) {
    ReadReplies(now, answers);
    while (!expiries_.empty()) {
        HostPing& host = hosts_[expiries_.front()];
        if (host.Current() == HostPing::State::Pinging && !host.Expire(now)) break;
        if (host.Current() == HostPing::State::Silent) --open_;
        expiries_.pop_front();
    }
    StartWaiting(now);
    while (!resends_.empty()) {
        HostPing& host = hosts_[resends_.front()];
        if (host.Current() == HostPing::State::Pinging &&
            TicksSince(now, host.LastSend()) <= kPingResendMs) {
            break;
        }
        const std::size_t index = resends_.front();
        resends_.pop_front();
        if (host.Current() != HostPing::State::Pinging) continue;
        host.Resend(socket_, now);
        resends_.push_back(index);
    }
}

int32_t PingRound::NextDueIn(int32_t now) const {
    int32_t due = -1;
    auto consider = [&](int32_t at) {
        const int32_t in = std::max<int32_t>(0, TicksSince(at, now));
        if (due < 0 || in < due) due = in;
    };
    for (const std::size_t index : resends_) {
        if (hosts_[index].Current() != HostPing::State::Pinging) continue;
        consider(hosts_[index].LastSend() + kPingResendMs + 1);
        break;
    }
    for (const std::size_t index : expiries_) {
        if (hosts_[index].Current() != HostPing::State::Pinging) continue;
        consider(hosts_[index].Start() + kPingTimeoutMs);
        break;
    }
    return due;
}

std::vector<std::string> PingRound::SilentNames(const std::vector<ServerEntry>& entries) const {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < hosts_.size() && i < entries.size(); ++i) {
        if (!pinged_[i] || hosts_[i].Current() == HostPing::State::Silent) {
            names.push_back(entries[i].Name);
        }
    }
    return names;
}

}  // namespace voidrun
