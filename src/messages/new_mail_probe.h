#pragma once
// The quick look the new-mail check takes at each section before opening it: a section another
// node has open is skipped without a word.
#include <filesystem>

#include "node/config.h"
#include "platform/dos_path.h"

namespace zq::messages {

enum class Probe {
    Free,       // the file could be opened: worth searching
    Held,       // another node (or the repack program) has it open
    Failed,     // any other error
    NotInUse,   // the section has no name; nothing was touched
    Missing,    // no file yet: nothing to search
};

// Opens the section's file with read/write access and no sharing restriction and closes it at
// once. A search never creates files: a missing one is left missing, and sections that are not in
// use are not even looked at.
Probe probe_section(const core::BbsConfig& config, const platform::DosPaths& paths, int section);

}  // namespace zq::messages
