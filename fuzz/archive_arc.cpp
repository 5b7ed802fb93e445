// Walks arbitrary bytes as an ARC archive (the type of anything unrecognised).
#include "archive_walk.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzz_archive_walk(zq::files::ArchiveType::Arc, data, size);
}
