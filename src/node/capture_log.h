#pragma once
// The sysop's capture log: a file that receives a copy of everything sent to the caller while it
// is open (from the sysop's hot key until the call ends).
#include <cstdint>
#include <string>

#include "platform/share_file.h"

namespace zq {
struct Node;
}

namespace zq::io {

struct CaptureLog {
    platform::ShareFile file;
    std::string pending;                // written out with the line output

    bool active() const { return file.is_open(); }
};

// Starts capturing into a file (a DOS path or a host path), replacing nothing: false when it
// could not be opened deny-all for update.
bool start_capture(Node& node, const std::string& dos_name);
// Writes what is pending and closes the log (at the end of the call and at exit).
void close_capture_log(Node& node);

// Used by the output layer: queue one byte, and write the queue out.
void capture_byte(Node& node, std::uint8_t byte);
void capture_flush(Node& node);

}  // namespace zq::io
