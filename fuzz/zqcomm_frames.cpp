// Any bytes from the line daemon's socket, split into reads at arbitrary points: the frame reader
// never crashes, never hands out a payload over the limit, and the frames it hands out are the
// bytes it was given, in order, until it calls the stream broken.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "serial/zqcomm_wire.h"

namespace wire = zq::serial::zqcomm_wire;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t step = 1 + data[0] % 64;
    wire::FrameReader reader;
    std::vector<std::uint8_t> again;
    for (std::size_t at = 1; at < size; at += step) {
        reader.take(std::span(data + at, std::min(step, size - at)));
        while (auto frame = reader.next()) {
            if (frame->payload.size() > wire::kMaxPayload || !wire::known_operation(frame->op)) std::abort();
            wire::append_frame(again, frame->op, frame->payload);
        }
    }
    if (again.size() > size - 1 || !std::equal(again.begin(), again.end(), data + 1)) std::abort();
    if (!reader.broken() && again.size() + reader.held() != size - 1) std::abort();
    return 0;
}
