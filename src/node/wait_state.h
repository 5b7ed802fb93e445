#pragma once
// What the wait for calls keeps from one idle period to the next.
namespace zq::core {

struct WaitState {
    bool repack_done = false;   // the nightly repack ran in this run of the program
    // The last wait woke for the line and nothing has been read from it since: a descriptor that
    // stays ready with nothing to read is then left out, so the waits tick instead of spinning.
    bool line_woke = false;
};

}  // namespace zq::core
