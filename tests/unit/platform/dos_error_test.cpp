/*
 * Checks the table that turns host errno values into DOS error numbers and the two tests for
 * critical errors. One test takes the errno and the other the mapped number, and each row requires
 * both to give the same verdict.
 */
#include "platform/dos_error.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace zq::platform {
namespace {

TEST(DosErrorTest, MapsErrnoValues) {
    struct Case {
        int errno_value;
        int dos_error;
        bool critical;
    };
    // EACCES, EPERM and EISDIR give 65 and EAGAIN gives 33, which keeps them all off the access
    // denied code.
    const Case cases[] = {
        {0, 0, false},
        {ENOENT, 2, false},
        {ENOTDIR, 3, false},
        {ENAMETOOLONG, 3, false},
        {EMFILE, 4, false},
        {ENFILE, 4, false},
        {EBADF, 6, false},
        {ENOMEM, 8, false},
        {EACCES, 65, false},
        {EPERM, 65, false},
        {EISDIR, 65, false},
        {EEXIST, 80, false},
        {EINVAL, 87, false},
        {EAGAIN, 33, false},
        {EROFS, 19, true},
        {ENODEV, 20, true},
        {ENXIO, 21, true},
        {ENOMEDIUM, 21, true},
        {EIO, 31, true},
        {ENOSPC, 39, true},
        {EDQUOT, 39, true},
        {ETIMEDOUT, 59, true},
        {ECONNRESET, 59, true},
        {ESTALE, 64, true},
        {4000, 31, true},   // unknown: reported as a general failure
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dos_error_of(c.errno_value), c.dos_error) << c.errno_value;
        EXPECT_EQ(is_critical_error(c.errno_value), c.critical) << c.errno_value;
        EXPECT_EQ(is_critical_dos_error(c.dos_error), c.critical) << c.dos_error;
    }
}

// Callers wait and retry on 5 for as long as the caller stays; only a sharing conflict may say it.
TEST(DosErrorTest, NoErrnoBecomesAccessDenied) {
    // Runs past the named errno values on purpose, so that the fallback for unknown numbers is
    // covered as well.
    for (int errno_value = 0; errno_value < 4096; ++errno_value) {
        EXPECT_NE(dos_error_of(errno_value), kDosAccessDenied) << errno_value;
    }
}

}  // namespace
}  // namespace zq::platform
