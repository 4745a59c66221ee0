// The settings file on disk: read whole within a size limit, replaced in one rename, and the
// leftovers of writers that died mid-write cleared away.
#pragma once

#include <cstddef>
#include <string>

namespace voidrun {

// A settings file larger than this is not read, and never replaced: it cannot be the program's
// own, and reading it would hold up the window.
constexpr std::size_t kMaxSettingsFileBytes = std::size_t{1} << 20;

struct SettingsFileRead {
    enum class Status {
        Read,        // `contents` holds the whole file
        Missing,     // there is no file
        TooLarge,    // over kMaxSettingsFileBytes; nothing was read
        Unreadable,  // there is something, but it cannot be read (or is no file)
    };
    Status status = Status::Missing;
    std::string contents;
    std::string problem;  // for TooLarge and Unreadable: what is wrong, for a message
};

// The whole file at `path`, or why not. Costs one open, one stat and reads of at most the limit.
SettingsFileRead ReadSettingsFile(const std::string& path);

// Puts `contents` in place of the file at `path`: written to a temporary file beside it, flushed
// to the disk, renamed over the old one and the folder flushed too, so the file is the old one or
// the new one whatever happens. The new file keeps the old one's permissions. On failure the old
// file stays as it was, nothing is left beside it, and `problem` says which step failed and why.
bool ReplaceSettingsFile(const std::string& path, const std::string& contents,
                         std::string& problem);

// Removes the temporary files that ReplaceSettingsFile left beside `path` in processes that have
// ended without finishing their write. Those of live processes are left to their writers.
void RemoveStaleSettingsTemporaries(const std::string& path);

}  // namespace voidrun
