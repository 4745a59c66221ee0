// The list reply, kept ready: every change edits it at once, so no list request ever builds one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "game_store.h"

namespace voidrun::listserver {

struct ListReply {
    std::string body;  // the game list, or "EMPTY"
    size_t games = 0;
};

// The records are kept formatted, in the order of the games' ids; a change puts one record in or
// takes one out of a copy of the reply, which costs that copy and nothing more. Readers
// share the last reply joined and never wait for a change being made.
class ListCache {
  public:
    ListCache();

    std::shared_ptr<const ListReply> Current() const;

    void Added(int64_t id, const std::string& address, const std::string& name);
    void Removed(int64_t id);
    // Replaces every record by the games that `read` gives. Changes made meanwhile wait for it,
    // so none of them is lost to a reading taken just before it.
    void Reload(const std::function<std::vector<StoredGame>()>& read);

  private:
    // Both with index_mutex_ held: joins every record anew; hands a new reply to the readers.
    void Publish();
    void Swap(std::shared_ptr<const ListReply> reply);
    // Where `record` stands in `body`, npos when it is not there.
    static size_t FindRecord(const std::string& body, const std::string& record);

    std::mutex index_mutex_;
    std::map<int64_t, std::string> records_;
    mutable std::mutex published_mutex_;
    std::shared_ptr<const ListReply> published_;
};

}  // namespace voidrun::listserver
