/*
 * Derives the video mode and segment from the host settings and supplies the banner text for a
 * multitasker, which detection always reports as none.
 */
#include "node/system_services.h"

#include "node/node.h"

namespace zq::console {

int video_mode(const Node& node) { return node.host.monochrome ? 7 : 3; }

std::uint16_t video_segment_for_mode(int mode) { return mode == 7 ? 0xB000 : 0xB800; }

core::Multitasker multitasker_detect(Node&) { return core::Multitasker::None; }

// The column is an output that centres the text: 18 characters give (80 - 18) / 2 = 31.
const char* multitasker_banner(core::Multitasker multitasker, int& column) {
    switch (multitasker) {
        case core::Multitasker::DesqView:
            column = 29;
            return "Running Under DesqView";
        case core::Multitasker::DoubleDos:
            column = 29;
            return "Running Under DoubleDOS";
        default:
            column = 31;
            return "Single User System";
    }
}

}  // namespace zq::console
