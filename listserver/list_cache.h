// The list reply, kept ready: every change edits it at once, so no list request ever builds one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "game_store.h"

namespace voidrun::listserver {

// The bytes behind replies: written only past the end of every reply that reads them, so a reply
// handed out never changes while the next one grows on after it.
struct ListText {
    std::unique_ptr<char[]> bytes;
    size_t capacity = 0;
};

struct ListReply {
    std::shared_ptr<const ListText> text;
    size_t size = 0;
    size_t games = 0;

    // The game list, or "EMPTY".
    std::string_view Body() const { return {text->bytes.get(), size}; }
};

// The records are kept formatted, in the order of the games' ids. A game added after all the
// others, the usual case, is written on after the last reply in the same bytes, which costs its
// record alone; any other change puts one record in or takes one out of a copy. Readers share the
// last reply joined and never wait for a change being made.
class ListCache {
  public:
    ListCache();

    std::shared_ptr<const ListReply> Current() const;

    // Each is told after the store's change has been made, so two changes made at once may be
    // told in the other order: a game replaced right after its addition may be removed here
    // before it was added. Ids are never given out twice.
    void Added(int64_t id, const std::string& address, const std::string& name);
    void Removed(int64_t id);
    // Replaces every record by the games that `read` gives. Changes made meanwhile wait for it,
    // so none of them is lost to a reading taken just before it.
    void Reload(const std::function<std::vector<StoredGame>()>& read);

  private:
    // Both with index_mutex_ held: joins every record anew; hands a new reply to the readers.
    void Publish();
    // Both with index_mutex_ held: hands out `pieces` joined in new bytes with room to grow.
    void PublishJoined(std::initializer_list<std::string_view> pieces, size_t games);
    void Swap(std::shared_ptr<const ListReply> reply);
    // Where `record` stands in `body`, npos when it is not there.
    static size_t FindRecord(std::string_view body, const std::string& record);

    std::mutex index_mutex_;
    std::map<int64_t, std::string> records_;
    // Games removed before they were added here, so that their late addition lists nothing; the
    // newest kUnseenRemovalsKept.
    std::set<int64_t> unseen_removals_;
    std::shared_ptr<ListText> text_;  // the bytes of the last reply, which the next may grow on
    mutable std::mutex published_mutex_;
    std::shared_ptr<const ListReply> published_;
};

}  // namespace voidrun::listserver
