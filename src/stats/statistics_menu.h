#pragma once
// The statistics menu: C, R, L, F, P and T run their report, G says goodbye, Q goes back to the
// main menu. Callers below level 2 are turned away.
#include <functional>

#include "io/caller_dialogue.h"
#include "stats/reports.h"

namespace zq::stats {

struct StatisticsHooks {
    std::function<StatsSources()> refresh;   // reads STATS.BBS again and says what to report on
    std::function<void()> goodbye;           // the logoff dialogue
};

void statistics_menu(io::CallerDialogue& dialogue, const StatisticsHooks& hooks);

}  // namespace zq::stats
