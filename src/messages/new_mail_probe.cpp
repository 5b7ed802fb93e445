/*
 * Tests whether a section can be searched by opening its file and closing it again at once, and
 * turns the open error into the answer.
 */
#include "messages/new_mail_probe.h"

#include "messages/section_access.h"
#include "messages/section_files.h"
#include "platform/dos_error.h"
#include "platform/share_file.h"

namespace zq::messages {

Probe probe_section(const core::BbsConfig& config, const platform::DosPaths& paths, int section) {
    // The range is tested first, so no name is looked up for a section outside 1 to kMaxSections.
    if (section < 1 || section > kMaxSections || !section_in_use(section_name(config, section))) {
        return Probe::NotInUse;
    }
    auto opened = platform::share_open(
        section_file_path(paths, config.message_path, section),
        {platform::Access::ReadWrite, platform::Share::DenyNone, platform::Create::No});
    if (!opened) {
        if (opened.error() == platform::kDosAccessDenied) return Probe::Held;
        return opened.error() == platform::kDosFileNotFound ? Probe::Missing : Probe::Failed;
    }
    opened->close();
    return Probe::Free;
}

}  // namespace zq::messages
