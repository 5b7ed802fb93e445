// Any datagram from the network: the LAN chat's reader must never crash, and what it accepts must
// be safe to show (ends at byte 80, only printable text, LF and BEL) and read back the same once
// written again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "chat/lan_datagram.h"

using namespace zq::chat;

namespace {

void check(const LanDecoded& decoded, const LanKey& key) {
    if (!decoded.datagram) return;
    const LanDatagram& datagram = *decoded.datagram;
    if (datagram.area < 0 || datagram.area >= kLanAreas) std::abort();
    if (datagram.line[0] != lan_area_tag(datagram.area) || datagram.line[kLanLineBytes - 1] != 0) std::abort();
    for (std::size_t i = 1; i < kLanLineBytes; ++i) {
        std::uint8_t c = datagram.line[i];
        if (c != 0 && c < 32 && c != '\n' && c != 7) std::abort();
        if (c == 127) std::abort();
    }
    auto again = decode_lan_datagram(encode_lan_datagram(datagram, key), key);
    if (!again.datagram || again.datagram->line != datagram.line || again.datagram->sequence != datagram.sequence)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::uint8_t> bytes(data, size);
    static const LanKey kKey(32, 0x5A);
    check(decode_lan_datagram(bytes, {}), {});
    check(decode_lan_datagram(bytes, kKey), kKey);
    return 0;
}
