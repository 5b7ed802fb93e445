/*
 * Builds a section's file name, padded to two digits so that section 7 gives SEC07, and maps it
 * into the message directory as a host path.
 */
#include "messages/section_files.h"

#include <cstdio>

namespace zq::messages {

std::string section_file_name(int section) {
    char name[16];
    std::snprintf(name, sizeof name, "SEC%02d", section);
    return name;
}

std::filesystem::path section_file_path(const platform::DosPaths& paths, std::string_view message_path,
                                        int section) {
    return paths.to_host(message_path, section_file_name(section));
}

}  // namespace zq::messages
