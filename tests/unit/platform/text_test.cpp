/*
 * Checks that case folding and blank trimming go byte by byte, leaving CP437 letters and tabs
 * alone.
 */
#include <gtest/gtest.h>

#include "platform/text.h"

namespace zq::platform {
namespace {

TEST(Text, UpperCaseFoldsAsciiLettersOnly) {
    // CP437 letters above 127 (0x82 e-acute, 0xE9 Theta) stay as they are.
    EXPECT_EQ(upper_case("john q. doe-1\x82\xE9"), "JOHN Q. DOE-1\x82\xE9");
    EXPECT_TRUE(equal_ignoring_case("Files.Bbs", "FILES.BBS"));
    EXPECT_FALSE(equal_ignoring_case("FILES.BB", "FILES.BBS"));
    // In CP437 these are e-acute in lower and upper case, yet they compare as different.
    EXPECT_FALSE(equal_ignoring_case("\x82", "\x90"));
}

TEST(Text, TrimsBlanksButNotOtherWhitespace) {
    EXPECT_EQ(trim_trailing_blanks("  SAM SYSOP   "), "  SAM SYSOP");
    EXPECT_EQ(trim_blanks("  SAM SYSOP   "), "SAM SYSOP");
    // Trimming takes the space and stops at the tab.
    EXPECT_EQ(trim_trailing_blanks("NAME\t "), "NAME\t");
    EXPECT_EQ(trim_blanks("    "), "");
}

}  // namespace
}  // namespace zq::platform
