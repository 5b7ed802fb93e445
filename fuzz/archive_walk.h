#pragma once
// The shared body of the archive fuzz targets: one walk of the bytes as the given type, checking
// that it stays within the file, ends, and never reads a member name longer than its field.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "files/archive_listing.h"
#include "files/archive_walk.h"

inline int fuzz_archive_walk(zq::files::ArchiveType type, const std::uint8_t* data, std::size_t size) {
    std::size_t steps = 0;
    zq::files::ArchiveReader read = [&](std::uint64_t offset, std::span<std::uint8_t> out) -> std::size_t {
        if (offset + out.size() > size) std::abort();   // the walker asks only for bytes inside the file
        std::copy_n(data + offset, out.size(), out.begin());
        return out.size();
    };
    zq::files::walk_archive(type, size, read, [&](const zq::files::ArchiveEvent& event) {
        // Offsets only grow, so a walk has at most one event per byte (and a few messages).
        if (++steps > size + 3) std::abort();
        if (event.name.size() > 79) std::abort();
        if (event.kind == zq::files::ArchiveEvent::Member) (void)zq::files::archive_line(type, event);
        return true;
    });
    return 0;
}
