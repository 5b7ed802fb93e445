/*
 * Decides whether a name is the sysop's by comparing it, without trailing blanks, with the
 * configured one.
 */
#include "node/access.h"

#include "node/node.h"
#include "platform/text.h"

namespace zq {

std::string sysop_name(const core::BbsConfig& config) {
    return std::string(platform::trim_trailing_blanks(config.sysop_name_upper));
}

bool is_sysop_name(const core::BbsConfig& config, std::string_view name) {
    std::string sysop = sysop_name(config);
    // Without the empty check, a blank name would match when no sysop is configured.
    return !sysop.empty() && platform::trim_trailing_blanks(name) == sysop;
}

bool caller_is_sysop(const Node& node) { return is_sysop_name(node.config, node.call.caller_name); }

}  // namespace zq
