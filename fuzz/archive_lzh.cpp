// Walks arbitrary bytes as an LZH archive with level-0 headers.
#include "archive_walk.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzz_archive_walk(zq::files::ArchiveType::Lzh, data, size);
}
