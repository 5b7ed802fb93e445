/*
 * Checks the wording of critical error reports and the path from a host errno to such a report.
 * The text functions take plain numbers and answer unknown ones with a fallback. A host fault
 * first passes through dos_error_of, and describe_critical then yields either a full description
 * or nothing when the fault is not critical.
 */
#include "platform/critical_error.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/dos_error.h"

namespace zq::platform {
namespace {

TEST(CriticalError, TextsAndTheirFallbacks) {
    EXPECT_EQ(device_error_text(2), "Drive not Ready");
    EXPECT_EQ(device_error_text(0x0F), "Invalid Disk Change");
    // A gap below the known code 0x0F, so the fallback has to cover holes in the table as well as
    // numbers past its end, such as 200 below.
    EXPECT_EQ(device_error_text(0x0D), "Unknown");
    EXPECT_EQ(device_error_text(200), "Unknown");
    EXPECT_EQ(extended_error_text(0), "No Error Encountered");
    EXPECT_EQ(extended_error_text(36), "Sharing Buffer Exceeded");
    EXPECT_EQ(extended_error_text(40), "Invalid Error Report??");
    EXPECT_EQ(extended_error_text(50), "Unsupported Netwrk Request");
    EXPECT_EQ(extended_error_text(72), "Print or Disk Redirection Paused");
    EXPECT_EQ(extended_error_text(80), "File Already Exists");
    EXPECT_EQ(extended_error_text(81), "Invalid Error Report??");
    EXPECT_EQ(extended_error_text(88), "Net Write Fault");
    EXPECT_EQ(extended_error_text(89), "Invalid Error Report??");
    // A negative number must reach the fallback too and not be used as an index.
    EXPECT_EQ(extended_error_text(-1), "Invalid Error Report??");
    EXPECT_EQ(error_class_text(11), "Drive Contains Wrong Disk, Disk has Bad Spot, or Similar Problem");
    EXPECT_EQ(error_class_text(13), "Unknown");
    EXPECT_EQ(action_text(2), "Retry Action Reasonable Number of Times");
    EXPECT_EQ(action_text(6), "Ignore - Informational Message");
    EXPECT_EQ(action_text(0), "No Proper Suggestion Made. Hmmm...");
    EXPECT_EQ(locus_text(3), "Network");
    EXPECT_EQ(locus_text(6), "Invalid Report - Go figure...");
}

// What each host fault becomes: only an unexplained device fault asks the node to stop; network
// faults are not disk related; sharing conflicts and refused permissions are no critical errors.
TEST(CriticalError, HostFaultsInDosTerms) {
    struct Case {
        int errno_value;
        int device_code;
        int extended;
        int action;
        int locus;
        bool not_disk;
    };
    // ETIMEDOUT, for example, becomes extended error 59 with action 2, the bounded retry, and
    // locus 3, the network. EIO has the same device code 0x0C, so only the extended number and the
    // fields beside it tell the two apart.
    const Case cases[] = {
        {EROFS, 0x00, 19, 7, 2, false},   {ENODEV, 0x01, 20, 7, 2, false},
        {ENXIO, 0x02, 21, 7, 2, false},   {ENOMEDIUM, 0x02, 21, 7, 2, false},
        {EIO, 0x0C, 31, 4, 2, false},     {ENOSPC, 0x0A, 39, 7, 2, false},
        {EDQUOT, 0x0A, 39, 7, 2, false},  {ETIMEDOUT, 0x0C, 59, 2, 3, true},
        {ESTALE, 0x0C, 64, 1, 3, true},
    };
    for (const Case& c : cases) {
        auto error = describe_critical(dos_error_of(c.errno_value));
        // Stops the test here, since the lines below dereference the optional.
        ASSERT_TRUE(error) << c.errno_value;
        EXPECT_EQ(error->device_code, c.device_code) << c.errno_value;
        EXPECT_EQ(error->extended, c.extended) << c.errno_value;
        EXPECT_EQ(error->action, c.action) << c.errno_value;
        EXPECT_EQ(error->locus, c.locus) << c.errno_value;
        EXPECT_EQ(error->not_disk, c.not_disk) << c.errno_value;
    }
    for (int errno_value : {EACCES, EPERM, EAGAIN, ENOENT, EEXIST})
        EXPECT_FALSE(describe_critical(dos_error_of(errno_value))) << errno_value;
    // Passed in directly because no errno maps to this code.
    EXPECT_FALSE(describe_critical(kDosAccessDenied));
}

}  // namespace
}  // namespace zq::platform
