/*
 * Reads the LAN settings and moves datagrams over one UDP socket. lan_settings() turns the
 * configured texts into endpoints and a key, LanTransport::open() binds the machine's endpoint,
 * and send_to_all() sends from that same socket, so that the receivers can match the source
 * against their own peer lists. Nothing is acknowledged or sent again.
 */
#include "chat/lan_transport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace zq::chat {

namespace {

constexpr std::size_t kMinimumKeyBytes = 16;
constexpr std::size_t kMaximumKeyBytes = 4096;
// Well above the 127 bytes of a signed datagram. A longer one is cut to 512 by recvfrom() and then
// fails the decoder's exact size check.
constexpr std::size_t kMaximumDatagram = 512;

bool same_endpoint(const sockaddr_in& a, const sockaddr_in& b) {
    return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

std::uint32_t machine_id(const sockaddr_in& endpoint) {
    // Wraps modulo 2^32. It depends on the bind endpoint alone, so it stays the same from one
    // start to the next.
    return ntohl(endpoint.sin_addr.s_addr) * 65599u + ntohs(endpoint.sin_port);
}

std::optional<LanKey> read_key(const std::string& path, std::string& error) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        error = "LAN key file " + path + " is missing";
        return std::nullopt;
    }
    // Any right for group or others refuses the file: 0640 & 077 is 040, while 0600 & 077 is 0.
    if ((st.st_mode & 077) != 0) {
        error = "LAN key file " + path + " may be read by others (it must be mode 0600)";
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    // The bytes are taken as they are, a newline at the end included, so the file must be
    // identical on the machines.
    LanKey key((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (key.size() < kMinimumKeyBytes || key.size() > kMaximumKeyBytes) {
        error = "LAN key file " + path + " must hold 16 to 4096 bytes";
        return std::nullopt;
    }
    return key;
}

}  // namespace

std::optional<sockaddr_in> parse_lan_endpoint(const std::string& text) {
    std::string host = "127.0.0.1";
    std::string port = text;
    if (auto colon = text.rfind(':'); colon != std::string::npos) {
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
    }
    // With one to five digits and nothing else, stoul() cannot throw. A value such as 70000 still
    // gets through here and is refused by the range test.
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    unsigned long number = std::stoul(port);
    if (number == 0 || number > 65535) return std::nullopt;
    sockaddr_in endpoint{};
    endpoint.sin_family = AF_INET;
    endpoint.sin_port = htons(static_cast<std::uint16_t>(number));
    // Takes dotted addresses, not host names. An empty host, as in ":5000", fails here; the
    // loopback default is for a text without a colon.
    if (::inet_pton(AF_INET, host.c_str(), &endpoint.sin_addr) != 1) return std::nullopt;
    return endpoint;
}

std::optional<LanSettings> lan_settings(const std::string& bind, const std::string& peers,
                                        const std::string& key_file, std::string& error) {
    // Not an error: error stays as it was, and the caller can tell LAN chat that is off from a
    // wrong setting.
    if (bind.empty()) return std::nullopt;
    LanSettings settings;
    auto own = parse_lan_endpoint(bind);
    if (!own) {
        error = "LAN address " + bind + " is not [HOST:]PORT";
        return std::nullopt;
    }
    settings.bind = *own;
    settings.machine = machine_id(*own);
    std::stringstream list(peers);
    for (std::string item; std::getline(list, item, ',');) {
        if (item.empty()) continue;
        auto peer = parse_lan_endpoint(item);
        if (!peer) {
            error = "LAN peer " + item + " is not [HOST:]PORT";
            return std::nullopt;
        }
        // The own endpoint is left out because send_to_all() serves it separately; kept here, each
        // line would arrive and be stored twice.
        if (!same_endpoint(*peer, settings.bind)) settings.peers.push_back(*peer);
    }
    if (!key_file.empty()) {
        auto key = read_key(key_file, error);
        if (!key) return std::nullopt;
        settings.key = std::move(*key);
    }
    return settings;
}

std::optional<LanTransport> LanTransport::open(const LanSettings& settings) {
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    // Both options must be set before bind(), or a second node of the machine could not bind the
    // same port.
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&settings.bind), sizeof settings.bind) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    return LanTransport(fd, settings);
}

LanTransport::~LanTransport() {
    if (fd_ >= 0) ::close(fd_);
}

LanTransport::LanTransport(LanTransport&& other) noexcept : fd_(other.fd_), settings_(std::move(other.settings_)) {
    // Leaves the moved-from object without a descriptor, so its destructor does not close the
    // socket the new one uses.
    other.fd_ = -1;
}

bool LanTransport::from_peer(const sockaddr_in& source) const {
    // The machine's own lines come back from its own endpoint and must be let in, or its nodes
    // would not see what they typed.
    if (same_endpoint(source, settings_.bind)) return true;
    for (const sockaddr_in& peer : settings_.peers)
        if (same_endpoint(source, peer)) return true;
    return false;
}

void LanTransport::send_to_all(std::span<const std::uint8_t> bytes) {
    auto send_one = [&](const sockaddr_in& to) {
        (void)::sendto(fd_, bytes.data(), bytes.size(), MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    };
    // This copy is what brings a typed line into the machine's own area. Send errors are ignored,
    // so an unreachable peer does not hold up the others.
    send_one(settings_.bind);
    for (const sockaddr_in& peer : settings_.peers) send_one(peer);
}

std::optional<std::vector<std::uint8_t>> LanTransport::receive() {
    for (;;) {
        std::vector<std::uint8_t> buffer(kMaximumDatagram);
        sockaddr_in source{};
        // Set anew for each datagram, as recvfrom() overwrites it.
        socklen_t length = sizeof source;
        ssize_t got = ::recvfrom(fd_, buffer.data(), buffer.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&source), &length);
        // Ends the caller's loop when nothing is waiting (EAGAIN) and on other errors alike.
        if (got < 0) return std::nullopt;
        if (length != sizeof source || source.sin_family != AF_INET || !from_peer(source)) continue;
        buffer.resize(static_cast<std::size_t>(got));
        return buffer;
    }
}

}  // namespace zq::chat
