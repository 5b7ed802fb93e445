/*
 * Asks the daemon over a fresh Unix socket connection whether it is there; a failure at any step,
 * from an unusable path to a short reply, leaves both answer bytes zero, which present() reads as
 * absent.
 */
#include "serial/zqcomm.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace zq::serial {

ZqcommPresence zqcomm_presence(const std::string& socket_path, int timeout_ms) {
    ZqcommPresence answer;
    sockaddr_un address{};
    // The >= keeps room for the terminating zero, which the zeroed address supplies because the
    // copy below brings none.
    if (socket_path.empty() || socket_path.size() >= sizeof address.sun_path) return answer;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return answer;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socket_path.data(), socket_path.size());
    const std::uint8_t query[2] = {0xFD, 0x00};   // AX = 00FDh
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::send(fd, query, sizeof query, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof query)) {
        std::uint8_t reply[2];
        std::size_t got = 0;
        pollfd p{fd, POLLIN, 0};
        // A stream may deliver the two bytes in separate pieces, so collecting goes on until both
        // are in.
        while (got < sizeof reply && ::poll(&p, 1, timeout_ms) > 0) {
            ssize_t n = ::recv(fd, reply + got, sizeof reply - got, 0);
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        // The reply is AX: AL first, then AH.
        if (got == sizeof reply) {
            answer.al = reply[0];
            answer.ah = reply[1];
        }
    }
    ::close(fd);
    return answer;
}

}  // namespace zq::serial
