/*
 * Checks how the shared file wrappers deal with DOS errors that count as critical. A hook in
 * node.critical is asked at each wrapped attempt and can make it fail with a chosen code. Such a
 * fault is tried five times with a pause between attempts; if the last one fails too, a report
 * goes to the caller and the operation fails. Permission and sharing errors skip all this and
 * return to the calling code at once. The test clock measures the pauses, so the tests can tell
 * waiting from retrying at once.
 */
#include "io/critical_error.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "caller_line.h"
#include "io/caller_output.h"
#include "io/shared_access.h"

namespace zq::io {
namespace {

// Binary mode keeps the CR LF pairs that the log entries are compared with. A file that cannot be
// opened gives an empty string, which then fails the search for the first entry.
std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Fails the next `times` wrapped attempts with dos_error, then lets them through.
void inject(Node& node, int dos_error, int times) {
    // The counter lives inside the lambda, hence mutable. With times at 4, attempts one to four
    // get the error and the fifth gets 0, which means no injected fault.
    node.critical.injected_fault = [dos_error, left = times]() mutable { return left-- > 0 ? dos_error : 0; };
}

TEST(CriticalErrorHandler, FourRetriedFaultsThenSuccessGiveNoReport) {
    testing::CallerLine c;
    std::ofstream(c.t.folder.dir() + "NEWS.TXT") << "hello";
    auto file = open_shared(*c, c.t.folder.dir(), "NEWS.TXT", {});
    ASSERT_TRUE(file);
    // Set after the open, so that all four faults fall on the read and none is used up by
    // open_shared.
    inject(*c, platform::kDosDriveNotReady, 4);
    const std::int64_t before = c.t.clock.monotonic_ms();
    std::uint8_t buffer[16];
    EXPECT_EQ(read_shared(*c, *file, buffer), 5u);
    EXPECT_EQ(c.t.clock.monotonic_ms() - before, 4 * kCriticalRetryPauseMs);   // waited, never spun
    EXPECT_EQ(c.line->output().find("System Error"), std::string::npos);
    EXPECT_FALSE(c->critical.pending);
    // Success must clear the count; four faults carried over would leave the seek below with a
    // single attempt, and its one fault would then be reported.
    EXPECT_EQ(c->critical.count, 0);

    // The next fault gets its full retries again: a single one is no report either.
    inject(*c, platform::kDosDriveNotReady, 1);
    ASSERT_EQ(seek_shared(*c, *file, 0, platform::Origin::Begin), 0);
    EXPECT_EQ(c.line->output().find("System Error"), std::string::npos);
}

// A write to a full disk (the host's always-full device): five attempts, then the report, the
// log entries and the wrapper's own text after them.
TEST(CriticalErrorHandler, FullDiskIsReportedLoggedAndTheWriteFails) {
    testing::CallerLine c;
    c->call.caller_name = "JOHN DOE";
    // Opened straight through the platform layer, so the write is the first wrapped operation and
    // the attempts counted below are all its own.
    auto file = platform::share_open("/dev/full", {platform::Access::Write, platform::Share::DenyNone});
    ASSERT_TRUE(file);
    int attempts = 0;
    // Returns 0 every time, so the hook only counts; the failure itself comes from the device.
    c->critical.injected_fault = [&] { return ++attempts, 0; };
    const std::int64_t before = c.t.clock.monotonic_ms();
    const std::uint8_t data[] = {'a', 'b', 'c'};
    EXPECT_EQ(write_shared(*c, *file, data), 0u);
    EXPECT_EQ(attempts, 5);
    // Five attempts have four pauses between them; there is none after the last.
    EXPECT_EQ(c.t.clock.monotonic_ms() - before, 4 * kCriticalRetryPauseMs);

    flush_output(*c);
    const std::string& out = c.line->output();
    const char* in_order[] = {
        "A System Error has occurred and the operation you are engaged in has been",
        "about the problem is as follows: \r\n",
        "Interrupt 24 reported: ",
        "Write Fault",
        "Extended Error Information Reported by DOS:",
        "Extended Error Description: ",
        "Invalid Error Report??",   // 39 has no text of its own
        "Extended Error Class: ",
        "Out of Resource (Such as Storage)",
        "Action recommended by DOS: ",
        "Ask Sysop to Correct Problem Before Retry",
        "DOS reports the location of the error as: ",
        "Block Device",
        "DOS reports that the error is disk related.",
        "A log entry is being made concerning this error.",
        ".......\r\n",
        "The error was detected while attempting to write to a file.",
    };
    // Each search starts where the previous match ended. This proves the order of the parts while
    // leaving the text between them open, and a phrase that occurs twice cannot match the same
    // place again.
    std::size_t at = 0;
    for (const char* text : in_order) {
        std::size_t found = out.find(text, at);
        ASSERT_NE(found, std::string::npos) << text;
        at = found + std::string_view(text).size();
    }

    const std::string log = read_all(c.t.folder.dir() + "COMLOG1.BBS");
    const char* entries[] = {
        " 2 Interrupt 24 reported: Write Fault\r\n",
        " 2 Extended Error Information Reported by DOS:\r\n",
        " 2 Extended Error Description: Invalid Error Report??\r\n",
        " 2 Extended Error Class: Out of Resource (Such as Storage)\r\n",
        " 2 Action recommended by DOS: Ask Sysop to Correct Problem Before Retry\r\n",
        " 2 DOS reports the location of the error as: Block Device\r\n",
        " 2 DOS reports that the error is disk related.\r\n",
        " 2 The error was detected while attempting to write to a file.\r\n",
    };
    at = 0;
    for (const char* entry : entries) {
        std::size_t found = log.find(entry, at);
        ASSERT_NE(found, std::string::npos) << entry << "\n" << log;
        at = found + std::string_view(entry).size();
    }
    // The last entry must end exactly at the end of the log, so nothing may be logged after the
    // wrapper's own text.
    EXPECT_EQ(at, log.size());
}

TEST(CriticalErrorHandler, NetworkFaultIsNotDiskRelated) {
    testing::CallerLine c;
    std::ofstream(c.t.folder.dir() + "NEWS.TXT") << "hello";
    // Five faults use up all five attempts. The file exists, so the failed open can come from
    // nothing but the injected error.
    inject(*c, platform::kDosNetworkNameDeleted, 5);
    auto file = open_shared(*c, c.t.folder.dir(), "NEWS.TXT", {});
    EXPECT_FALSE(file);
    flush_output(*c);
    const std::string& out = c.line->output();
    EXPECT_NE(out.find("Network Name Deleted"), std::string::npos);
    EXPECT_NE(out.find("DOS reports the location of the error as: Network\r\n"), std::string::npos);
    EXPECT_NE(out.find("The error is reported by DOS as not disk related."), std::string::npos);
    EXPECT_NE(out.find("The error was detected while attempting to open a file."), std::string::npos);
}

// A refused permission and a sharing conflict are the caller's to handle: no retries, no report.
TEST(CriticalErrorHandler, PermissionAndSharingErrorsAreNotCritical) {
    testing::CallerLine c;
    for (int dos_error : {platform::kDosNetworkAccessDenied, platform::kDosAccessDenied}) {
        // One fault is enough: a second attempt would no longer get the injected code, so the
        // error returned below would differ. The unchanged clock shows that there was no pause
        // either.
        inject(*c, dos_error, 1);
        const std::int64_t before = c.t.clock.monotonic_ms();
        auto file = open_shared(*c, c.t.folder.dir(), "NEWS.TXT", {});
        ASSERT_FALSE(file);
        EXPECT_EQ(file.error(), dos_error);
        EXPECT_EQ(c.t.clock.monotonic_ms(), before);
    }
    EXPECT_EQ(c.line->output(), "");
    EXPECT_FALSE(c->critical.pending);
}

}  // namespace
}  // namespace zq::io
