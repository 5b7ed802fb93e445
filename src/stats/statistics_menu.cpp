/*
 * Runs the statistics options for one caller until he quits or the connection ends. The data for
 * the reports is obtained once on entry through the refresh hook, and that same value is handed to
 * whichever report is chosen. The loop draws the options, waits for a key and dispatches on it.
 */
#include "stats/statistics_menu.h"

#include <string>

#include "io/colour.h"
#include "platform/text.h"

namespace zq::stats {

void statistics_menu(io::CallerDialogue& dialogue, const StatisticsHooks& hooks) {
    dialogue.put_line("ZQ-BBS Statistics Menu");
    // The level test below uses the level that refresh returns, so the refresh has to come first.
    const StatsSources sources = hooks.refresh();
    dialogue.new_line();
    if (sources.caller_level < 2) {
        dialogue.put_line("\r\nYou cannot enter messages yet.");
        dialogue.put_line("Request Access from Sysop.\r\n");
        return;
    }
    for (;;) {
        dialogue.clear_screen();
        for (const char* line : {"Options:", "   [C]all Statistics", "   [R]ecent Caller List", "   [L]ist BBS Members",
                                 "   [F]ind a Particular BBS Member", "   [P]opular Downloads",
                                 "   [T]op Uploaders and Downloaders", "   [Q]uit Statistics",
                                 "   [G]oodbye (Disconnect)"})
            dialogue.put_line(line);
        // Zero counts as no answer and the question is put again. If the line drops, zero reaches
        // the default case and the test at the end of the loop returns.
        char answer = 0;
        while (answer == 0 && dialogue.connected()) answer = dialogue.ask_yes_no("\r\nSelect Option: (C,R,L,F,P,T,Q,G) ");
        switch (answer) {
        case 'C': call_statistics(dialogue, sources); break;
        case 'R': recent_caller_list(dialogue, sources); break;
        case 'L': member_list(dialogue, sources, ""); break;
        case 'F': {
            const std::string name = platform::upper_case(dialogue.ask("Enter Caller's Name: ", 29, io::Echo::Text));
            member_list(dialogue, sources, name);
            break;
        }
        case 'P': popular_downloads(dialogue, sources); break;
        case 'T': top_transferrers(dialogue, sources); break;
        case 'G': hooks.goodbye(); break;
        case 'Q': break;
        default: dialogue.put_text("\a"); break;
        }
        dialogue.set_colour(io::kColourMenu);
        dialogue.clear_screen();
        // After G the menu is drawn again unless the connection has ended by then.
        if (answer == 'Q' || !dialogue.connected()) return;
    }
}

}  // namespace zq::stats
