/*
 * Connects a Node's screen buffer to whatever the host offers. console_open sets up the screen
 * file, renderer and keyboard independently, leaving out each one that is unavailable, and the
 * other functions skip what is missing.
 */
#include "node/console_device.h"

#include <fcntl.h>
#include <unistd.h>

#include "node/node.h"

namespace zq::console {

void console_open(Node& node) {
    ConsoleDevice& device = node.console_device;
    if (!node.host.screen_file.empty()) {
        auto file = platform::ScreenFile::open(node.host.screen_file);
        if (file) device.screen_file.emplace(std::move(*file));
    }
    if (platform::TerminalRenderer::stdout_is_terminal()) {
        auto renderer = std::make_unique<platform::TerminalRenderer>();
        if (renderer->start()) {
            device.renderer = std::move(renderer);
            node.console.drawn_on_terminal = true;
            // The lambda captures node by reference, so node must outlive it; the renderer is
            // looked up at the time of the call.
            node.console.shutdown_terminal = [&node] {
                if (node.console_device.renderer) node.console_device.renderer->stop();
            };
        }
    }
    // Keys come from stdin when it can be read: a terminal, or a pipe that a test or a monitor feeds.
    int flags = ::fcntl(STDIN_FILENO, F_GETFL);
    // fcntl returns -1 for a closed stdin, and a write-only one is refused too, so neither gets a
    // keyboard.
    if (flags >= 0 && (flags & O_ACCMODE) != O_WRONLY) {
        device.keyboard = std::make_unique<platform::KeyboardInput>(STDIN_FILENO);
    }
}

void console_refresh(Node& node) {
    ConsoleDevice& device = node.console_device;
    if (device.renderer && device.renderer->active()) device.renderer->draw(node.screen);
    if (device.screen_file) device.screen_file->sync(node.screen);
}

void console_bell(Node& node) {
    if (node.console_device.renderer) node.console_device.renderer->bell();
}

void console_suspend(Node& node) {
    if (node.console_device.renderer) node.console_device.renderer->suspend();
}

void console_resume(Node& node) {
    if (node.console_device.renderer) {
        node.console_device.renderer->resume();
        // The child program may have left its own output on the terminal, so the screen is drawn
        // again at once.
        node.console_device.renderer->draw(node.screen);
    }
}

}  // namespace zq::console
