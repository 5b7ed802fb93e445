#pragma once
// After the file is written: the directories the main paths name are created where missing.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_path.h"
#include "platform/host_settings.h"
#include "setup/create_wizard.h"
#include "setup/setup_console.h"
#include "setup/setup_slots.h"

namespace zq::setup {

// The directories a path names, outermost first, each without its closing separator: "C:\A\B\"
// gives "C:\A" and "C:\A\B". The root ("X:\", "\" or "/") is not one of them.
std::vector<std::string> directory_prefixes(std::string_view path);

// Looks up every directory of the message, download 1 and 2, text, BBS, upload and help paths
// and makes the missing ones; each gets one line of report. A drive whose host folder is missing
// (a fresh board: ./drive_c) has it made first, reported with the host folder, or with the reason
// it cannot be made. Returns the report lines of what could not be made; empty when all is there.
std::vector<std::string> make_configured_directories(const SetupSlots& slots, const platform::HostSettings& host,
                                                     const std::function<void(const std::string&)>& report);

enum class AfterWriting { Finish, Redo };

// "Verify Configuration (Y/N)": on "Y" the directories are made and the sysop chooses whether
// to go round again.
struct VerifyResult {
    Dialogue end = Dialogue::Done;
    AfterWriting next = AfterWriting::Finish;
    std::vector<std::string> unmade;   // the report lines of directories that could not be made
};
VerifyResult run_verification(SetupConsole& console, const SetupSlots& slots, const platform::HostSettings& host);

}  // namespace zq::setup
