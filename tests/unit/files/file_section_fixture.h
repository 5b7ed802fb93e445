#pragma once
// A node with a caller on line for the file-section dialogues: the default configuration (download
// paths C:\FILES\ and D:\FILES\, uploads in D:\FILES\UPLOADS\), a caller of a chosen level with an
// hour left, and a scripted caller.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "node/node.h"
#include "scripted_dialogue.h"
#include "test_node.h"

namespace zq::files::testing {

class FileSectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        Node& n = *node;
        n.call.caller_name = "JANE DOE";
        n.call.caller_level = 5;
        // A local caller (the DEBUG word lets local callers transfer) stays connected without a line.
        n.call.local_session = true;
        n.run.debug_mode = 1;
        n.call.call_start = n.clock.local_seconds();
        n.call.time_allowance = n.call.call_start + 3600;
        n.com.current_rate = 2400;
        n.console.logging_on = false;
        for (const char* folder : {"drive_c/FILES", "drive_d/FILES/UPLOADS", "drive_c/ZQ-BBS"})
            std::filesystem::create_directories(node.folder.path() / folder);
    }

    std::filesystem::path file(const std::string& relative, std::string_view content) {
        return node.folder.write(relative, content);
    }
    std::filesystem::path path(const std::string& relative) { return node.folder.path() / relative; }

    zq::testing::TestNode node;
    zq::testing::ScriptedDialogue caller;
};

}  // namespace zq::files::testing
