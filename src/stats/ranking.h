#pragma once
// A ranking of names by count, highest first, of a fixed number of places. A new count goes in
// ahead of the first lower one, so among equal counts the one offered first stays ahead; a count
// not above the last place's is not taken, and as every place starts at 0 a 0 never is.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zq::stats {

struct RankEntry {
    std::string name;
    std::int32_t count = 0;
};

class Ranking {
public:
    Ranking(std::size_t places, std::size_t name_width) : entries_(places), name_width_(name_width) {}

    void offer(std::string_view name, std::int32_t count) {
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            if (entries_[i].count >= count) continue;
            for (std::size_t j = entries_.size() - 1; j > i; --j) entries_[j] = std::move(entries_[j - 1]);
            entries_[i] = RankEntry{std::string(name.substr(0, name_width_)), count};
            return;
        }
    }
    const RankEntry& operator[](std::size_t place) const { return entries_[place]; }
    std::size_t size() const { return entries_.size(); }

private:
    std::vector<RankEntry> entries_;
    std::size_t name_width_;
};

}  // namespace zq::stats
