#pragma once
// Expanded memory, emulated as present in the heap: the buffers that the configuration places
// there keep the limits they had (one 16 KB page for the data block, three for the message buffer).
#include <cstdint>
#include <map>
#include <vector>

namespace zq::console {

class ExpandedMemory {
public:
    static constexpr std::uint16_t kPageBytes = 16384;
    static constexpr std::uint16_t kTotalPages = 64;     // 1 MB, as a small board's card had
    static constexpr std::uint16_t kPageFrame = 0xE000;

    // Each returns the driver status: 0 is success.
    bool present() const { return true; }
    std::uint8_t page_counts(std::uint16_t& free_pages, std::uint16_t& total_pages) const;
    std::uint8_t allocate(std::uint16_t pages, std::uint16_t& handle);
    std::uint8_t page_frame(std::uint16_t& segment) const;
    std::uint8_t free(std::uint16_t handle);
    std::uint8_t map(std::uint8_t physical_page, std::uint16_t logical_page, std::uint16_t handle);
    std::uint8_t version(std::uint8_t& bcd_version) const;
    // Frees every handle (at exit).
    void release();

    // The bytes of a handle's pages, for the buffers that live there.
    std::vector<std::uint8_t>* pages_of(std::uint16_t handle);

private:
    std::map<std::uint16_t, std::vector<std::uint8_t>> handles_;
    std::uint16_t next_handle_ = 1;
    std::uint16_t used_pages_ = 0;
};

}  // namespace zq::console
