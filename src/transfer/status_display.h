#pragma once
// Progress of a transfer on the status window, redrawn at most a few times a second however fast
// the blocks go. Errors are always recorded (the window counts them); a trace hook lets a
// stand-alone program print the same events.
#include <cstdint>
#include <functional>
#include <string_view>

#include "transfer/transfer_link.h"

namespace zq::transfer {

class StatusDisplay {
public:
    static constexpr std::int64_t kRedrawMs = 250;

    // Shows nothing until bound to a link (the transfer context does that).
    void bind(const TransferLink& link);

    // status: the window's status field; error counts one error.
    void show(std::string_view status, bool error, std::uint16_t block_size, std::uint32_t block);
    // A centred message or a console trace line ("Cancelled", "Bad Header", ...).
    void message(std::string_view text);

    std::function<void(std::string_view)> trace;

private:
    platform::Clock* clock_ = nullptr;
    console::TransferWindow* window_ = nullptr;
    platform::ScreenBuffer* screen_ = nullptr;
    std::uint8_t attribute_ = 0;
    std::int64_t last_draw_ms_ = -1'000'000;
};

}  // namespace zq::transfer
