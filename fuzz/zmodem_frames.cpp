// Feeds arbitrary line bytes to the Zmodem header and subpacket reader, switching between header
// and data modes as a receiver would, in pieces whose sizes come from the input too.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "transfer/zmodem_frame.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zq::transfer::zmodem;
    if (size < 2) return 0;
    FrameReader reader(64 + data[0]);
    std::size_t piece = 1 + data[1] % 64;
    std::span<const std::uint8_t> input(data + 2, size - 2);
    while (!input.empty()) {
        FrameEvent event;
        std::size_t used = reader.feed(input.first(std::min(piece, input.size())), event);
        if (used == 0) break;
        input = input.subspan(used);
        if (event.kind == FrameEvent::Kind::Header && (event.type == ZDATA || event.type == ZFILE))
            reader.expect_data(event.header[0] % 2 ? 1024 : kMaxSubpacket);
        else if (event.kind == FrameEvent::Kind::Data && event.end == ZCRCG)
            reader.expect_data(kMaxSubpacket);
        else if (event.kind != FrameEvent::Kind::None)
            reader.expect_header();
        if (reader.data().size() > kMaxSubpacket) __builtin_trap();
    }
    return 0;
}
