// Keeping a cache of rendered texts bounded: the entries used longest ago go first.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace voidrun {

// Once `map` (values with a `lastUse` stamp) is full, removes its older half, handing each
// removed value to `release` first. Sorting stamps costs O(n) every n/2 insertions, so the cache
// stays cheap however texts come and go.
template <typename Map, typename Release>
void TrimLeastUsed(Map& map, std::size_t capacity, Release release) {
    if (map.size() < capacity) return;
    std::vector<uint64_t> stamps;
    stamps.reserve(map.size());
    for (const auto& entry : map) stamps.push_back(entry.second.lastUse);
    auto middle = stamps.begin() + static_cast<std::ptrdiff_t>(stamps.size() / 2);
    std::nth_element(stamps.begin(), middle, stamps.end());
    const uint64_t keepFrom = *middle;
    auto drop = [&](auto keep) {
        for (auto it = map.begin(); it != map.end();) {
            if (keep(it->second)) {
                ++it;
            } else {
                release(it->second);
                it = map.erase(it);
            }
        }
    };
    drop([keepFrom](const auto& value) { return value.lastUse >= keepFrom; });
    // Every stamp equal: cannot happen, but stay bounded.
    if (map.size() >= capacity) drop([](const auto&) { return false; });
}

template <typename Map>
void TrimLeastUsed(Map& map, std::size_t capacity) {
    TrimLeastUsed(map, capacity, [](const auto&) {});
}

}  // namespace voidrun
