#pragma once
// The state of the call in progress.
#include <cstdint>
#include <string>

namespace zq::core {

struct CallState {
    std::string caller_name = "System Available";
    std::int32_t record_number = 0;
    int caller_level = 0;
    std::int64_t call_start = 0;        // local-epoch seconds
    std::int64_t time_allowance = 0;    // local-epoch second at which today's time runs out
    int rate_index = 0;
    bool resumed_call = false;
    bool local_session = false;
    bool carrier = false;               // mirrors the line's carrier for the dialogues

    bool connected() const { return carrier || local_session; }
};

}  // namespace zq::core
