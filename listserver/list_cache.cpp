// The list reply, kept ready: every change edits it at once, so no list request ever builds one.
#include "list_cache.h"

#include "game_list_format.h"

namespace voidrun::listserver {

ListCache::ListCache() {
    std::lock_guard lock(index_mutex_);
    Publish();
}

std::shared_ptr<const ListReply> ListCache::Current() const {
    std::lock_guard lock(published_mutex_);
    return published_;
}

void ListCache::Added(int64_t id, const std::string& address, const std::string& name) {
    std::lock_guard lock(index_mutex_);
    std::string formatted = FormatGameList({{address, name}});
    // A reading of a shared store may have taken the game in already: it is listed once.
    if (const auto there = records_.find(id); there != records_.end()) {
        if (there->second == formatted) return;
        there->second = std::move(formatted);
        Publish();
        return;
    }
    const auto it = records_.emplace(id, std::move(formatted)).first;
    const std::string& record = it->second;
    const std::string& before = published_->body;
    auto reply = std::make_shared<ListReply>();
    reply->games = records_.size();
    const auto next = std::next(it);
    if (records_.size() == 1) {
        reply->body = record;
    } else if (next == records_.end()) {
        // The usual case: the newest game goes last.
        reply->body.reserve(before.size() + 1 + record.size());
        reply->body = before;
        reply->body.push_back('=');
        reply->body += record;
    } else if (const size_t at = FindRecord(before, next->second); at != std::string::npos) {
        // Added while a newer one was being added: it goes before the next newer one.
        reply->body.reserve(before.size() + record.size() + 1);
        reply->body.append(before, 0, at);
        reply->body += record;
        reply->body.push_back('=');
        reply->body.append(before, at, std::string::npos);
    } else {
        Publish();
        return;
    }
    Swap(std::move(reply));
}

void ListCache::Removed(int64_t id) {
    std::lock_guard lock(index_mutex_);
    const auto it = records_.find(id);
    if (it == records_.end()) return;
    const std::string record = std::move(it->second);
    records_.erase(it);
    const std::string& before = published_->body;
    const size_t at = FindRecord(before, record);
    if (records_.empty() || at == std::string::npos) {
        Publish();
        return;
    }
    auto reply = std::make_shared<ListReply>();
    reply->games = records_.size();
    // The record and one separator: the one before it, or after it when it came first.
    const size_t end = at + record.size();
    const size_t cut_from = at == 0 ? 0 : at - 1;
    const size_t cut_to = at == 0 ? end + 1 : end;
    reply->body.reserve(before.size() - (cut_to - cut_from));
    reply->body.append(before, 0, cut_from);
    reply->body.append(before, cut_to, std::string::npos);
    Swap(std::move(reply));
}

size_t ListCache::FindRecord(const std::string& body, const std::string& record) {
    // Names are unique, so a record found whole between separators is the one.
    for (size_t at = body.find(record); at != std::string::npos; at = body.find(record, at + 1)) {
        const size_t end = at + record.size();
        if ((at == 0 || body[at - 1] == '=') && (end == body.size() || body[end] == '=')) {
            return at;
        }
    }
    return std::string::npos;
}

void ListCache::Reload(const std::function<std::vector<StoredGame>()>& read) {
    std::lock_guard lock(index_mutex_);
    const std::vector<StoredGame> games = read();
    std::map<int64_t, std::string> records;
    for (const StoredGame& g : games) records.emplace(g.id, FormatGameList({{g.address, g.name}}));
    records_.swap(records);
    Publish();
}

void ListCache::Publish() {
    auto reply = std::make_shared<ListReply>();
    reply->games = records_.size();
    if (records_.empty()) {
        reply->body = FormatGameList({});
    } else {
        size_t size = records_.size() - 1;
        for (const auto& [id, record] : records_) size += record.size();
        reply->body.reserve(size);
        for (const auto& [id, record] : records_) {
            if (!reply->body.empty()) reply->body.push_back('=');
            reply->body += record;
        }
    }
    Swap(std::move(reply));
}

void ListCache::Swap(std::shared_ptr<const ListReply> reply) {
    std::lock_guard lock(published_mutex_);
    published_ = std::move(reply);
}

}  // namespace voidrun::listserver
