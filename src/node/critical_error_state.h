#pragma once
// The critical-error handler's state: what the last failed operations told it, until the check
// after the operation reads and resets it.
#include <cstdint>
#include <functional>

namespace zq::io {

struct CriticalErrorState {
    bool pending = false;        // the handler ran since the last check
    bool not_disk = false;       // the fault is not on a disk
    std::uint8_t code = 0;       // the device error code
    std::uint16_t count = 0;     // handler entries since the last check
    int dos_error = 0;           // the last entry's error, for the extended information
    // Fault injection for tests: asked before each wrapped attempt, a DOS error to fail it with
    // instead of doing it (0: do it). Unset in the program.
    std::function<int()> injected_fault;
};

}  // namespace zq::io
