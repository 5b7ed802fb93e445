// Walks arbitrary bytes as a ZOO archive.
#include "archive_walk.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzz_archive_walk(zq::files::ArchiveType::Zoo, data, size);
}
