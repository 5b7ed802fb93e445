/*
 * Keeps the page accounts of an emulated memory card, with each handle owning one zero-filled heap
 * block. allocate and free move used_pages_ in step with the block sizes, so free pages are the
 * total less the used ones. Callers reach the bytes through pages_of, and map merely checks its
 * arguments.
 */
#include "node/expanded_memory.h"

namespace zq::console {

namespace {
constexpr std::uint8_t kOk = 0;
constexpr std::uint8_t kBadHandle = 0x83;
constexpr std::uint8_t kNotEnoughPages = 0x88;
constexpr std::uint8_t kBadLogicalPage = 0x8A;
constexpr std::uint8_t kBadPhysicalPage = 0x8B;
}  // namespace

std::uint8_t ExpandedMemory::page_counts(std::uint16_t& free_pages, std::uint16_t& total_pages) const {
    free_pages = static_cast<std::uint16_t>(kTotalPages - used_pages_);
    total_pages = kTotalPages;
    return kOk;
}

std::uint8_t ExpandedMemory::allocate(std::uint16_t pages, std::uint16_t& handle) {
    // A request for no pages gets the same status as one too large: with 60 of 64 pages used, 5
    // are refused and 4 granted.
    if (pages == 0 || pages > kTotalPages - used_pages_) return kNotEnoughPages;
    handle = next_handle_++;
    handles_[handle].assign(static_cast<std::size_t>(pages) * kPageBytes, 0);
    used_pages_ = static_cast<std::uint16_t>(used_pages_ + pages);
    return kOk;
}

std::uint8_t ExpandedMemory::page_frame(std::uint16_t& segment) const {
    segment = kPageFrame;
    return kOk;
}

std::uint8_t ExpandedMemory::free(std::uint16_t handle) {
    auto it = handles_.find(handle);
    if (it == handles_.end()) return kBadHandle;
    // The page count comes from the block's size, 49152 / 16384 = 3, so users of pages_of must not
    // resize the vector.
    used_pages_ = static_cast<std::uint16_t>(used_pages_ - it->second.size() / kPageBytes);
    handles_.erase(it);
    return kOk;
}

std::uint8_t ExpandedMemory::map(std::uint8_t physical_page, std::uint16_t logical_page, std::uint16_t handle) {
    auto it = handles_.find(handle);
    if (it == handles_.end()) return kBadHandle;
    if (physical_page > 3) return kBadPhysicalPage;
    // Logical pages count from 0: in a three-page block page 2 starts at 32768 and passes, while
    // page 3 starts at 49152 and is refused.
    if (static_cast<std::size_t>(logical_page) * kPageBytes >= it->second.size()) return kBadLogicalPage;
    // Each handle's pages are one block of the heap, so every mapping already points at them.
    return kOk;
}

std::uint8_t ExpandedMemory::version(std::uint8_t& bcd_version) const {
    bcd_version = 0x40;
    return kOk;
}

void ExpandedMemory::release() {
    handles_.clear();
    used_pages_ = 0;
}

// The pointer holds until its handle is freed or release runs; allocating other handles does not
// move it.
std::vector<std::uint8_t>* ExpandedMemory::pages_of(std::uint16_t handle) {
    auto it = handles_.find(handle);
    return it == handles_.end() ? nullptr : &it->second;
}

}  // namespace zq::console
