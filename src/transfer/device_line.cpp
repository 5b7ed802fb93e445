#include "transfer/device_line.h"

#include <poll.h>

namespace zq::transfer {

std::size_t DeviceLine::receive(std::span<std::uint8_t> out) {
    device_.service();
    return device_.read(out);
}

void DeviceLine::drain_output() {
    std::int64_t deadline = clock_.monotonic_ms() + kDrainLimitMs;
    while (!device_.flush() && device_.carrier() && clock_.monotonic_ms() < deadline) {
        device_.service();
        // The descriptor becomes readable when the line can take more output.
        int fd = device_.poll_fd();
        pollfd p{fd, POLLIN, 0};
        clock_.wait(fd >= 0 ? std::span<pollfd>(&p, 1) : std::span<pollfd>(), clock_.monotonic_ms() + 50);
    }
}

}  // namespace zq::transfer
