// The list reply, kept ready: every change edits it at once, so no list request ever builds one.
#include "list_cache.h"

#include <algorithm>

#include "game_list_format.h"

namespace voidrun::listserver {

namespace {

// Far more than the additions that can be on their way at once.
constexpr size_t kUnseenRemovalsKept = 4096;

}  // namespace

// Publishing here makes published_ non-null from the start, so Current has a reply to hand out and
// Added and Removed can dereference it unchecked.
ListCache::ListCache() {
    std::lock_guard lock(index_mutex_);
    Publish();
}

// Takes only published_mutex_ and copies the pointer; the caller's share keeps that reply alive
// after a later Swap.
std::shared_ptr<const ListReply> ListCache::Current() const {
    std::lock_guard lock(published_mutex_);
    return published_;
}

void ListCache::Added(int64_t id, const std::string& address, const std::string& name) {
    std::lock_guard lock(index_mutex_);
    if (unseen_removals_.erase(id) != 0) return;  // replaced already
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
    const std::string_view before = published_->Body();
    const auto next = std::next(it);
    if (records_.size() == 1) {
        PublishJoined({record}, 1);
    } else if (next == records_.end()) {
        // The usual case: the newest game goes last, written on after the bytes of the last
        // reply, which its readers never read past.
        const size_t size = before.size() + 1 + record.size();
        if (text_ && published_->text == text_ && size <= text_->capacity) {
            char* end = text_->bytes.get() + before.size();
            *end = '=';
            record.copy(end + 1, record.size());
            auto reply = std::make_shared<ListReply>();
            reply->text = text_;
            reply->size = size;
            reply->games = records_.size();
            Swap(std::move(reply));
        } else {
            PublishJoined({before, "=", record}, records_.size());
        }
    } else if (const size_t at = FindRecord(before, next->second); at != std::string::npos) {
        // Added while a newer one was being added: it goes before the next newer one.
        PublishJoined({before.substr(0, at), record, "=", before.substr(at)}, records_.size());
    } else {
        Publish();
    }
}

void ListCache::Removed(int64_t id) {
    std::lock_guard lock(index_mutex_);
    const auto it = records_.find(id);
    if (it == records_.end()) {
        unseen_removals_.insert(id);
        if (unseen_removals_.size() > kUnseenRemovalsKept) {
            unseen_removals_.erase(unseen_removals_.begin());
        }
        return;
    }
    const std::string record = std::move(it->second);
    records_.erase(it);
    const std::string_view before = published_->Body();
    const size_t at = FindRecord(before, record);
    if (records_.empty() || at == std::string::npos) {
        Publish();
        return;
    }
    // The record and one separator: the one before it, or after it when it came first.
    const size_t end = at + record.size();
    const size_t cut_from = at == 0 ? 0 : at - 1;
    const size_t cut_to = at == 0 ? end + 1 : end;
    PublishJoined({before.substr(0, cut_from), before.substr(cut_to)}, records_.size());
}

size_t ListCache::FindRecord(std::string_view body, const std::string& record) {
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
    // Runs under index_mutex_, so `read` must not call back into Added, Removed or Reload. If it
    // throws, the old records and reply stay.
    const std::vector<StoredGame> games = read();
    std::map<int64_t, std::string> records;
    for (const StoredGame& g : games) records.emplace(g.id, FormatGameList({{g.address, g.name}}));
    records_.swap(records);
    Publish();
}

void ListCache::Publish() {
    if (records_.empty()) {
        const std::string empty = FormatGameList({});
        PublishJoined({empty}, 0);
        return;
    }
    size_t size = records_.size() - 1;
    for (const auto& [id, record] : records_) size += record.size();
    auto text = std::make_shared<ListText>();
    // Room for as many again, so that the games added next are written on in place.
    text->capacity = 2 * size;
    text->bytes = std::make_unique_for_overwrite<char[]>(text->capacity);
    char* at = text->bytes.get();
    for (const auto& [id, record] : records_) {
        if (at != text->bytes.get()) *at++ = '=';
        at += record.copy(at, record.size());
    }
    auto reply = std::make_shared<ListReply>();
    reply->text = text;
    reply->size = size;
    reply->games = records_.size();
    text_ = std::move(text);
    Swap(std::move(reply));
}

void ListCache::PublishJoined(std::initializer_list<std::string_view> pieces, size_t games) {
    size_t size = 0;
    for (const std::string_view piece : pieces) size += piece.size();
    auto text = std::make_shared<ListText>();
    text->capacity = std::max<size_t>(2 * size, 64);
    text->bytes = std::make_unique_for_overwrite<char[]>(text->capacity);
    char* at = text->bytes.get();
    for (const std::string_view piece : pieces) at += piece.copy(at, piece.size());
    auto reply = std::make_shared<ListReply>();
    reply->text = text;
    reply->size = size;
    reply->games = games;
    text_ = std::move(text);
    Swap(std::move(reply));
}

void ListCache::Swap(std::shared_ptr<const ListReply> reply) {
    std::lock_guard lock(published_mutex_);
    published_ = std::move(reply);
}

}  // namespace voidrun::listserver
