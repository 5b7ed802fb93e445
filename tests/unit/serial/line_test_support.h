#pragma once
// Helpers for line tests over real sockets: a loopback TCP client and a pump that services a
// line and the client until a condition holds (or five seconds pass).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "serial/line_device.h"

namespace zq::serial::testing {

inline std::span<const std::uint8_t> bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

inline std::string all_byte_values() {
    std::string all;
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
    return all;
}

inline int connect_loopback(std::uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

inline void send_all(int fd, std::string_view text) {
    while (!text.empty()) {
        ssize_t n = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
        if (n <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

// Services the line and one peer descriptor; what the line delivers to the board collects in
// board_input, what the peer receives goes to on_peer_bytes (or peer_input). The peer (a socket
// or a pseudo-terminal) is made non-blocking.
class Pump {
public:
    explicit Pump(LineDevice& line) : line_(line) {}

    void watch(int peer) {
        peer_ = peer;
        peer_closed = false;
        if (peer >= 0) ::fcntl(peer, F_SETFL, ::fcntl(peer, F_GETFL) | O_NONBLOCK);
    }
    std::function<void(std::string_view)> on_peer_bytes;

    bool until(const std::function<bool()>& done, int timeout_ms = 5000) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (true) {
            step();
            if (done()) return true;
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd set[2] = {{line_.poll_fd(), POLLIN, 0}, {peer_, POLLIN, 0}};
            int count = peer_ >= 0 && !peer_closed ? 2 : 1;
            ::poll(set, static_cast<nfds_t>(count), static_cast<int>(std::min<long>(left.count(), 50)));
        }
    }

    std::string board_input;
    std::string peer_input;
    bool peer_closed = false;

private:
    void step() {
        line_.service();
        std::uint8_t buffer[4096];
        while (std::size_t n = line_.read(buffer)) board_input.append(reinterpret_cast<char*>(buffer), n);
        line_.flush();
        if (peer_ < 0 || peer_closed) return;
        while (true) {
            ssize_t n = ::read(peer_, buffer, sizeof buffer);
            if (n > 0) {
                std::string_view got(reinterpret_cast<char*>(buffer), static_cast<std::size_t>(n));
                if (on_peer_bytes) on_peer_bytes(got);
                else peer_input.append(got);
                continue;
            }
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) peer_closed = true;
            return;
        }
    }

    LineDevice& line_;
    int peer_ = -1;
};

}  // namespace zq::serial::testing
