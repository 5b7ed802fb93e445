// Any bytes on the console's input: the decoder must keep its queue bounded, resolve whatever it
// holds when the escape wait runs out, and never crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/key_decoder.h"

using zq::platform::KeyDecoder;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte says how often the escape wait runs out between bytes.
    unsigned every = data[0] % 8 + 1;
    KeyDecoder decoder;
    for (std::size_t i = 1; i < size; ++i) {
        decoder.feed(data[i]);
        if (decoder.queued() > KeyDecoder::kMaxQueued) std::abort();
        if (i % every == 0) {
            decoder.timeout();
            if (decoder.pending()) std::abort();
        }
        if (i % 16 == 0) {
            while (decoder.pop()) {
            }
        }
    }
    decoder.timeout();
    if (decoder.pending()) std::abort();
    while (auto key = decoder.pop()) {
        // An extended key has 0 in the low byte; an ordinary one no high byte.
        if ((*key & 0xFF) != 0 && (*key >> 8) != 0) std::abort();
    }
    return 0;
}
