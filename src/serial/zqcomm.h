#pragma once
// The resident line driver's interface. The driver is absent unless ZQBBS_ZQCOMM names the socket
// of the resident line daemon; the presence query then asks it over that socket.
#include <cstdint>
#include <string>

namespace zq::serial {

struct ZqcommPresence {
    std::uint8_t ah = 0;   // 'Z' when present
    std::uint8_t al = 0;   // '4' or '8' ports, or 'Q' (present, no ports)
    bool present() const { return ah == 'Z' && (al == '4' || al == '8' || al == 'Q'); }
    // 4 or 8 for the builds that serve ports; 0 otherwise.
    int kind() const { return ah == 'Z' && (al == '4' || al == '8') ? al - '0' : 0; }
};

// Asks the daemon at socket_path (empty: none) with a deadline of timeout_ms.
ZqcommPresence zqcomm_presence(const std::string& socket_path, int timeout_ms = 1000);

// True when the driver serves port (1-based): at most kind ports.
inline bool zqcomm_serves_port(int kind, int port) { return port >= 1 && port <= kind; }

}  // namespace zq::serial
