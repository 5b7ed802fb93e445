#pragma once
// Main menu F: the menu of directories (DIR0), the directory files and their pages, and the way
// from there to a download.
#include <string_view>

#include "io/caller_dialogue.h"

namespace zq {
struct Node;
}

namespace zq::files {

// What a selection typed at the directory prompt asks for.
struct DirectorySelection {
    enum class Kind { Leave, Menu, Download, Page, Directory, Door, Again };
    Kind kind = Kind::Again;
    int number = 0;     // Directory, Door
    char page = '\0';   // Page
};
DirectorySelection parse_directory_selection(std::string_view typed);

void file_directories(Node& node, io::CallerDialogue& dialogue);

}  // namespace zq::files
