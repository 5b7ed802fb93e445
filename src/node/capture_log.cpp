/*
 * Gathers output bytes in memory and writes them to the capture file once 4096 are waiting, when a
 * flush is asked for or when the log is closed.
 */
#include "node/capture_log.h"

#include <span>

#include "node/node.h"

namespace zq::io {

namespace {

constexpr std::size_t kFlushAt = 4096;

}  // namespace

bool start_capture(Node& node, const std::string& dos_name) {
    CaptureLog& capture = node.term.capture;
    // Closing first writes the old log's queue to its own file; the clear below would lose it.
    if (capture.active()) close_capture_log(node);
    auto file = platform::share_open(node.paths.to_host(dos_name),
                                     {platform::Access::ReadWrite, platform::Share::DenyAll, platform::Create::IfMissing});
    if (!file) return false;
    capture.file = std::move(*file);
    capture.pending.clear();
    return true;
}

void close_capture_log(Node& node) {
    CaptureLog& capture = node.term.capture;
    if (!capture.active()) return;
    // This must come before the close, since capture_flush does nothing without an open file.
    capture_flush(node);
    capture.file.close();
    capture.pending.clear();
}

void capture_byte(Node& node, std::uint8_t byte) {
    CaptureLog& capture = node.term.capture;
    capture.pending.push_back(static_cast<char>(byte));
    if (capture.pending.size() >= kFlushAt) capture_flush(node);
}

void capture_flush(Node& node) {
    CaptureLog& capture = node.term.capture;
    if (!capture.active() || capture.pending.empty()) return;
    (void)capture.file.write(std::span(reinterpret_cast<const std::uint8_t*>(capture.pending.data()),
                                       capture.pending.size()));
    // The queue is emptied whatever the write returned, so bytes that fail to be written are not
    // tried again.
    capture.pending.clear();
}

}  // namespace zq::io
