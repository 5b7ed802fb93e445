#pragma once
// Rules of the direct (ringless) sender and of the input purge.
#include <cstdint>

namespace zq::serial {

// Consecutive sends that found the transmitter or CTS stuck; more than kLimit of them in a row
// means the modem will not take data and the program gives up.
struct SendFailures {
    static constexpr int kLimit = 20;
    int count = 0;

    // Records one send; true when the line is to be given up.
    bool record(bool sent) {
        count = sent ? 0 : count + 1;
        return count > kLimit;
    }
};

// Empty loop rounds between purged bytes: 10000 / rate (33 at 300, 4 at 2400).
inline int purge_spin_count(std::uint32_t rate) { return rate == 0 ? 0 : static_cast<int>(10000 / rate); }

// A "G" purged while no call is up is the end of the modem's RING report.
inline bool purge_sees_ring(std::uint8_t byte, bool carrier) { return byte == 'G' && !carrier; }

}  // namespace zq::serial
