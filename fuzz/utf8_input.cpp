// Any bytes from a caller whose line speaks UTF-8, split at arbitrary points: the decoder never
// crashes, never gives more bytes than it was given, never turns a multi-byte character into a
// control byte, and the encoder's output of what came in decodes back to it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "serial/cp437_utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t step = 1 + data[0] % 16;
    zq::serial::Utf8ToCp437 decoder;
    std::string decoded;
    std::size_t ascii_controls = 0;
    for (std::size_t at = 1; at < size; at += step) {
        const std::size_t n = std::min(step, size - at);
        for (std::size_t i = 0; i < n; ++i) ascii_controls += data[at + i] < 0x20 || data[at + i] == 0x7F;
        decoder.convert(std::span(data + at, n), decoded);
    }
    if (decoded.size() > size - 1) std::abort();
    std::size_t controls = 0;
    for (char c : decoded) controls += static_cast<std::uint8_t>(c) < 0x20 || c == 0x7F;
    if (controls > ascii_controls) std::abort();
    // Text without controls goes out and comes back unchanged.
    std::string printable;
    for (char c : decoded)
        if (static_cast<std::uint8_t>(c) >= 0x20 && c != 0x7F) printable += c;
    zq::serial::Cp437ToUtf8 encoder;
    std::string encoded;
    encoder.convert(std::span(reinterpret_cast<const std::uint8_t*>(printable.data()), printable.size()), encoded);
    zq::serial::Utf8ToCp437 back;
    std::string again;
    back.convert(std::span(reinterpret_cast<const std::uint8_t*>(encoded.data()), encoded.size()), again);
    if (again != printable) std::abort();
    return 0;
}
