// Caller text of any kind shown on the local screen: the parser must stay inside its window,
// leave the rest of the screen alone and come back to plain text after CAN.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/ansi_mirror.h"

using zq::platform::AnsiMirror;
using zq::platform::CarriageReturn;
using zq::platform::ScreenBuffer;
using zq::platform::TextWindow;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte picks the window: the caller area or one half of a split chat.
    TextWindow window = AnsiMirror::caller_area();
    if (data[0] & 1) window = TextWindow{.top = 10, .left = 0, .bottom = 18, .right = 79, .row = 10, .column = 0};
    ScreenBuffer screen;
    screen.fill(19, 0, 24, 79, '#', 0x30);
    AnsiMirror mirror(screen, window);
    mirror.set_carriage_return(data[0] & 2 ? CarriageReturn::NewLine : CarriageReturn::ReturnOnly);

    std::span<const std::uint8_t> rest(data + 1, size - 1);
    while (!rest.empty()) {
        std::size_t chunk = rest.size() < 7 ? rest.size() : 7;
        mirror.feed(rest.first(chunk));
        rest = rest.subspan(chunk);
        const TextWindow& now = mirror.window();
        if (now.row < now.top || now.row > now.bottom || now.column < now.left || now.column > now.right) std::abort();
    }
    for (int row = 19; row < ScreenBuffer::kRows; ++row) {
        for (int column = 0; column < ScreenBuffer::kColumns; ++column) {
            if (screen.cell(row, column) != (0x3000 | '#')) std::abort();
        }
    }
    mirror.feed('\x18');
    if (mirror.in_sequence()) std::abort();
    return 0;
}
