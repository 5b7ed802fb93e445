/*
 * Checks the caller log through comlog_write and the COMLOG1.BBS file it leaves behind. Each test
 * drives a fresh node, whose test clock supplies the times in the entries. A header line is
 * written when the caller's name differs from the one logged last, and the result is 0 when an
 * entry was written and 1 when none was.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "io/caller_log.h"
#include "test_files.h"
#include "test_node.h"

namespace zq::io {
namespace {

TEST(CallerLog, OneHeaderPerCaller) {
    testing::TestNode t;
    t->call.caller_name = "JOHN DOE";
    t->call.caller_level = 5;
    EXPECT_EQ(comlog_write(*t, 'S', "DNLD"), 0);
    // 61 seconds take the clock from 13:51:59 to 13:53:00, so an entry stamped with an old time
    // would show.
    t.clock.advance_ms(61'000);
    EXPECT_EQ(comlog_write(*t, 'U', "UPLD"), 0);
    t->call.caller_name = "MARY SMITH";
    t->call.caller_level = 10;
    EXPECT_EQ(comlog_write(*t, 'M', "Program Restarted"), 0);

    EXPECT_EQ(zq::testing::read_text(t.folder.dir() + "COMLOG1.BBS"),
              "Wed Dec 23 13:51:59 Caller: JOHN DOE Level: 5\r\n"
              "13:51:59 S DNLD\r\n"
              "13:53:00 U UPLD\r\n"
              "Wed Dec 23 13:53:00 Caller: MARY SMITH Level: 10\r\n"
              "13:53:00 M Program Restarted\r\n");
}

TEST(CallerLog, LoggingOffWritesNothing) {
    testing::TestNode t;
    t->console.logging_on = false;
    EXPECT_EQ(comlog_write(*t, 'S', "DNLD"), 1);
    EXPECT_FALSE(std::filesystem::exists(t.folder.dir() + "COMLOG1.BBS"));
}

TEST(CallerLog, UnwritableFolderIsNotAnError) {
    testing::TestNode t;
    t->config.bbs_path = t.folder.dir() + "missing/";
    EXPECT_EQ(comlog_write(*t, 'S', "DNLD"), 1);
}

TEST(CallerLog, LongLogIsCutAtALineBoundary) {
    testing::TestNode t;
    t->call.caller_name = "SYSOP";
    std::string path = t.folder.dir() + "COMLOG1.BBS";
    std::string line = "13:00:00 S " + std::string(67, 'x') + "\r\n";   // 80 bytes
    {
        std::ofstream out(path, std::ios::binary);
        out << std::string(48, '-') << "\r\n";       // puts byte 30 000 inside a line
        for (int i = 0; i < 625; ++i) out << line;   // 50 050 bytes in all
    }
    // With this name already logged last, no header is added. A header would upset the size check,
    // which allows for just the 17 bytes of the new entry.
    t->console.comlog_last_caller = "SYSOP";
    EXPECT_EQ(comlog_write(*t, 'A', "last"), 0);
    std::string log = zq::testing::read_text(path);
    // The cut goes on from byte 30 000 to the end of its line, at 50 + 375 * 80.
    EXPECT_EQ(log.size(), 50'050u + 17u - 30'050u);
    EXPECT_EQ(log.substr(0, line.size()), line);
    EXPECT_EQ(log.substr(log.size() - 17), "13:51:59 A last\r\n");
    EXPECT_FALSE(std::filesystem::exists(t.folder.dir() + "JUNK1"));
}

}  // namespace
}  // namespace zq::io
