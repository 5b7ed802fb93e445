#pragma once
// The node's copy of the call statistics and of the four system indicators, which the nodes
// share through STATS.BBS.
#include "formats/stats_file.h"

namespace zq::bulletins {

struct StatsState {
    formats::StatsRecord record;   // as last read from STATS.BBS (counters and recent callers)

    // The system indicators: raised by whatever stores mail, comments, answers and uploads,
    // shown on the console, and carried to the other nodes by write_stats.
    bool new_mail = false;
    bool new_comments = false;
    bool new_answers = false;
    bool new_files = false;

    // What the sysop has seen during this call; write_stats clears those indicators everywhere.
    bool read_comments = false;
    bool read_answers = false;
    bool read_mail = false;
    bool listed_uploads = false;
};

}  // namespace zq::bulletins
