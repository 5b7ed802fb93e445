#pragma once
// Progress of a transfer on the status window, redrawn at most a few times a second however fast
// the blocks go. Errors are always recorded (the window counts them); a trace hook lets a
// stand-alone program print the same events.
#include <cstdint>
#include <functional>
#include <string_view>

namespace zq {
struct Node;
}

namespace zq::transfer {

class StatusDisplay {
public:
    static constexpr std::int64_t kRedrawMs = 250;

    explicit StatusDisplay(Node& node) : node_(node) {}

    // status: the window's status field; error counts one error.
    void show(std::string_view status, bool error, std::uint16_t block_size, std::uint32_t block);
    // A centred message or a console trace line ("Cancelled", "Bad Header", ...).
    void message(std::string_view text);

    std::function<void(std::string_view)> trace;

private:
    Node& node_;
    std::int64_t last_draw_ms_ = -1'000'000;
};

}  // namespace zq::transfer
