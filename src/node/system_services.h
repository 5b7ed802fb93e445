#pragma once
// Video and multitasker services. This host has no multitasker to find ("Single User System"),
// and as every wait blocks in poll() there is no time slice to give up either.
#include <cstdint>

#include "node/run_state.h"

namespace zq {
struct Node;
}

namespace zq::console {

// 7 (monochrome) when the host setting says so, else 3 (80-column colour text).
int video_mode(const Node& node);
// B000h for mode 7, else B800h; the communications area's default place is offset 0FA0h in it.
std::uint16_t video_segment_for_mode(int mode);
// No DESQview or DoubleDOS here.
core::Multitasker multitasker_detect(Node& node);
// The texts of the load banner's row 22 and their columns.
const char* multitasker_banner(core::Multitasker multitasker, int& column);

}  // namespace zq::console
