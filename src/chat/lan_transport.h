#pragma once
// The network between the machines of one board for LAN chat: UDP datagrams on a configured
// address and port (loopback unless told otherwise) to a configured list of peer machines, the
// own machine included. Only datagrams from those peers are taken in.
#include <netinet/in.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "chat/lan_datagram.h"

namespace zq::chat {

struct LanSettings {
    sockaddr_in bind{};                 // this machine's address and port
    std::vector<sockaddr_in> peers;     // the other machines (this one is added by itself)
    LanKey key;                         // empty: datagrams are not signed
    std::uint32_t machine = 0;          // this machine's id in the envelope
};

// "[HOST:]PORT" (HOST a dotted address; 127.0.0.1 when left out); nothing for anything else.
std::optional<sockaddr_in> parse_lan_endpoint(const std::string& text);

// The settings from the host's texts: the bind endpoint, the peers separated by commas and the
// key file. Nothing when the bind endpoint is not set or not valid, a peer is not valid, or the
// key file is not a private (0600) file of at least 16 bytes; error says which.
std::optional<LanSettings> lan_settings(const std::string& bind, const std::string& peers,
                                        const std::string& key_file, std::string& error);

class LanTransport {
public:
    // Binds the machine's endpoint; the nodes of one machine in LAN chat share it, each
    // datagram reaching one of them (which stores it for all). Nothing when it cannot be bound.
    static std::optional<LanTransport> open(const LanSettings& settings);
    ~LanTransport();
    LanTransport(LanTransport&& other) noexcept;
    LanTransport& operator=(LanTransport&&) = delete;
    LanTransport(const LanTransport&) = delete;
    LanTransport& operator=(const LanTransport&) = delete;

    int fd() const { return fd_; }
    // One datagram to every peer machine and to this one.
    void send_to_all(std::span<const std::uint8_t> bytes);
    // The next waiting datagram from a configured peer (others are read and dropped); nothing
    // when none is waiting.
    std::optional<std::vector<std::uint8_t>> receive();

private:
    LanTransport(int fd, LanSettings settings) : fd_(fd), settings_(std::move(settings)) {}
    bool from_peer(const sockaddr_in& source) const;

    int fd_ = -1;
    LanSettings settings_;
};

}  // namespace zq::chat
