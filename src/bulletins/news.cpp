/*
 * Walks the numbered news files of the caller's current text directory in ascending order, shows
 * those that the request and the caller's last visit let through, and pauses after each one.
 */
#include "bulletins/news.h"

#include "bulletins/bulletins.h"
#include "io/ask.h"
#include "io/caller_output.h"
#include "io/display_file.h"
#include "io/display_file.h"
#include "io/text_format.h"
#include "node/access.h"
#include "node/node.h"

namespace zq::bulletins {
namespace {
constexpr int kNewsFiles = 20;
}

void show_news(Node& node, bool asked) {
    std::string directory = io::current_text_directory(node);
    bool shown = false;
    for (int number = 1; number <= kNewsFiles && io::caller_connected(node); ++number) {
        std::string name = directory + io::format_text("NEWS%03d", number);
        int fresh = is_new_since_last_call(node, name);
        // A negative answer skips the number even on a direct request, so a gap in the numbering
        // does not end the walk.
        if (fresh < 0) continue;
        if (!asked && node.call.caller_level != kNewCallerLevel &&
            (fresh == 0 || node.call.local_session || node.call.resumed_call))
            continue;
        io::display_file(node, name);
        io::wait_for_enter(node);
        if (node.term.ansi_on) io::clear_screen(node);
        shown = true;
    }
    // After logon an empty result stays silent; a direct request gets an answer.
    if (asked && !shown && io::caller_connected(node)) {
        io::put_line(node, "No News Found");
        io::wait_for_enter(node);
    }
}

}  // namespace zq::bulletins
