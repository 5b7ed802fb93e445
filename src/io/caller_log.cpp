/*
 * Appends one entry per call to the node's caller log, putting a header line in front when the
 * caller's name differs from the last one logged. The file is opened, written, measured and closed
 * within each call.
 */
#include "io/caller_log.h"

#include <cstdio>

#include "io/trim_log.h"
#include "node/node.h"
#include "platform/share_file.h"

namespace zq::io {

std::string caller_log_path(Node& node) {
    char name[24];
    std::snprintf(name, sizeof name, "COMLOG%d.BBS", node.config.node_number);
    return node.paths.to_host(node.config.bbs_path, name).string();
}

int comlog_write(Node& node, char code, std::string_view text) {
    if (!node.console.logging_on) return 1;
    std::string path = caller_log_path(node);
    auto file = platform::share_open(path, {platform::Access::ReadWrite, platform::Share::DenyAll,
                                            platform::Create::IfMissing});
    if (!file) return 1;

    std::string now = platform::date_text(node.clock.local_seconds());
    std::string lines;
    const std::string& caller = node.call.caller_name;
    // Only the name is compared, so a changed level alone gives no new header.
    if (caller != node.console.comlog_last_caller) {
        char header[160];
        std::snprintf(header, sizeof header, "%.19s Caller: %.60s Level: %-d\r\n", now.c_str(), caller.c_str(),
                      node.call.caller_level);
        lines += header;
        node.console.comlog_last_caller = caller;
    }
    // Takes the time out of the date text: in "Wed Dec 23 13:51:59" offset 11 is the hour, and 8
    // characters give "13:51:59".
    lines += now.substr(11, 8);
    lines += ' ';
    lines += code;
    lines += ' ';
    lines += text.substr(0, 200);
    lines += "\r\n";

    std::int64_t length = 0;
    if (file->seek(0, platform::Origin::End)) {
        (void)file->write(std::span(reinterpret_cast<const std::uint8_t*>(lines.data()), lines.size()));
        auto size = file->size();
        length = size ? *size : 0;
    }
    file->close();
    // Runs after the close because the file was held with DenyAll.
    if (length > kCallerLogLimit) trim_log(node, path, kCallerLogCut);
    return 0;
}

}  // namespace zq::io
