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
    records_[id] = FormatGameList({{address, name}});
    Publish();
}

void ListCache::Removed(int64_t id) {
    std::lock_guard lock(index_mutex_);
    if (records_.erase(id) > 0) Publish();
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
    std::lock_guard lock(published_mutex_);
    published_ = std::move(reply);
}

}  // namespace voidrun::listserver
