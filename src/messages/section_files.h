#pragma once
// Where the section files live: "SEC01" to "SEC80" in the configured message directory.
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/dos_path.h"

namespace zq::messages {

inline constexpr int kMaxSections = 80;

// "SEC%02d".
std::string section_file_name(int section);

// The host path of a section's file under message_path (DOS directory text, as configured).
std::filesystem::path section_file_path(const platform::DosPaths& paths, std::string_view message_path,
                                        int section);

}  // namespace zq::messages
