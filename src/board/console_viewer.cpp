/*
 * Shows a running node's screen in this terminal and passes the keys typed here to the node. The
 * two directions are separate: the screen comes from a file that is read again when inotify
 * reports a change, and the keys go out through a FIFO. One poll() loop serves both until the
 * leave key, the end of input or the node's end. The exit status is 2 when the viewer cannot be
 * used as asked and 1 when setting up fails or the node stops.
 */
#include "board/console_viewer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "board/supervisor.h"
#include "platform/screen_buffer.h"
#include "platform/terminal_renderer.h"

namespace zq::board {
namespace {

// Takes the screen file's bytes into the buffer when it holds a whole screen.
void load_screen(const std::string& path, platform::ScreenBuffer& screen) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    std::uint8_t bytes[platform::ScreenBuffer::kBytes];
    ssize_t n = ::pread(fd, bytes, sizeof bytes, 0);
    ::close(fd);
    // A short read means the file is not a whole screen at this moment; the buffer keeps its last
    // picture and a later change brings another try.
    if (n != static_cast<ssize_t>(sizeof bytes)) return;
    if (std::memcmp(bytes, screen.bytes().data(), sizeof bytes) == 0) return;
    screen.restore_rect(0, 0, platform::ScreenBuffer::kRows - 1, platform::ScreenBuffer::kColumns - 1, bytes);
}

}  // namespace

int watch_node(const Board& board, int node_number) {
    bool known = false;
    for (const BoardNode& node : board.nodes) known = known || node.node_number == node_number;
    if (!known) {
        std::fprintf(stderr, "zqboard: the board has no node %d\n", node_number);
        return 2;
    }
    if (!platform::TerminalRenderer::stdout_is_terminal()) {
        std::fputs("zqboard: the console needs a terminal\n", stderr);
        return 2;
    }
    const std::string fifo = keys_fifo(board, node_number).string();
    const std::string screen_path = screen_file(board, node_number).string();
    const std::string screen_name = screen_file(board, node_number).filename().string();
    // The node keeps its FIFO open for reading while it runs; without it there is nobody to type to.
    int keys = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    // Opening a FIFO for writing with O_NONBLOCK fails at once when nobody has it open for
    // reading, so a node that is not running shows up here instead of blocking the viewer.
    if (keys < 0) {
        std::fprintf(stderr, "zqboard: node %d is not running (%s)\n", node_number, std::strerror(errno));
        return 1;
    }
    ::signal(SIGPIPE, SIG_IGN);
    // The watch is set before the first load_screen, so a change made after that load is queued
    // and not missed. It is on the folder because a watch on the file itself would stay with the
    // old file after a rename.
    int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch < 0 ||
        ::inotify_add_watch(watch, run_folder(board).c_str(), IN_CLOSE_WRITE | IN_MODIFY | IN_CREATE | IN_MOVED_TO) < 0) {
        std::fprintf(stderr, "zqboard: cannot watch %s: %s\n", run_folder(board).c_str(), std::strerror(errno));
        return 1;
    }
    platform::TerminalRenderer renderer;
    if (!renderer.start()) {
        std::fputs("zqboard: the terminal cannot be used\n", stderr);
        return 1;
    }
    platform::ScreenBuffer screen;
    load_screen(screen_path, screen);
    renderer.draw(screen);
    bool leaving = false;
    while (!leaving) {
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {watch, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        // POLLHUP is taken too, so that read() returns 0 and the loop ends when the terminal goes
        // away.
        if (fds[0].revents & (POLLIN | POLLHUP)) {
            unsigned char typed[256];
            ssize_t n = ::read(STDIN_FILENO, typed, sizeof typed);
            if (n <= 0) break;
            // Keys ahead of the leave key still reach the node: of "ab", Ctrl-], "c", keep is 2,
            // "ab" is sent and "c" is dropped.
            ssize_t keep = 0;
            while (keep < n && typed[keep] != kLeaveViewerKey) ++keep;
            leaving = keep < n;
            // With SIGPIPE ignored, a write after the node has closed its end returns EPIPE
            // instead of killing the viewer with the renderer still running.
            if (keep > 0 && ::write(keys, typed, static_cast<std::size_t>(keep)) < 0 && errno == EPIPE) {
                renderer.stop();
                std::fprintf(stderr, "zqboard: node %d has stopped\n", node_number);
                return 1;
            }
        }
        if (fds[1].revents & POLLIN) {
            alignas(inotify_event) char events[4096];
            bool ours = false;
            // The descriptor is non-blocking, so this reads until the queue is empty. A burst of
            // changes then costs one redraw.
            for (ssize_t n; (n = ::read(watch, events, sizeof events)) > 0;) {
                for (char* at = events; at < events + n;) {
                    auto* event = reinterpret_cast<inotify_event*>(at);
                    if (event->len > 0 && screen_name == event->name) ours = true;
                    at += sizeof(inotify_event) + event->len;
                }
            }
            if (ours) {
                load_screen(screen_path, screen);
                renderer.draw(screen);
            }
        }
    }
    renderer.stop();
    ::close(keys);
    ::close(watch);
    return 0;
}

}  // namespace zq::board
