// A fresh folder under /tmp for one test, removed with everything in it afterwards; and reading
// and writing whole files in it.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace voidrun::testing {

class TempFolder {
  public:
    // The folder is /tmp/voidrun-`kind`-XXXXXX, so that one left behind names its test.
    explicit TempFolder(const std::string& kind = "test") {
        std::string pattern =
            (std::filesystem::temp_directory_path() / ("voidrun-" + kind + "-XXXXXX")).string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempFolder() {
        // A test may have taken the owner's rights away to make the folder unwritable.
        std::error_code ignored;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    // The path of `name` in the folder.
    std::string File(const std::string& name) const { return (path_ / name).string(); }
    std::string operator/(const std::string& name) const { return File(name); }

  private:
    std::filesystem::path path_;
};

// The whole content of the file at `path`, byte for byte; empty when there is none.
inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void WriteFile(const std::string& path, const std::string& contents) {
    std::ofstream(path, std::ios::binary) << contents;
}

}  // namespace voidrun::testing
