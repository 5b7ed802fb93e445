/*
 * Runs names that a remote sender might offer through received_file_name, once for each of the two
 * naming modes, and compares the result with the name expected, or with nullopt where the name is
 * refused.
 */
#include "transfer/received_name.h"

#include <gtest/gtest.h>

namespace zq::transfer {
namespace {

TEST(ReceivedName, SenderNamesMadeSafe) {
    struct Case {
        std::string offered;
        // Folder parts, leading dots and unsuitable characters go first, then up to eight
        // characters of the base and three of the extension stay, in upper case: Setup.Exe1 gives
        // SETUP.EXE.
        std::optional<std::string> dos;      // ReceivedNames::Dos83
        // Spaces and case survive here, but a control character refuses the whole name, where
        // Dos83 just drops it.
        std::optional<std::string> as_sent;  // ReceivedNames::AsSent
    };
    const Case cases[] = {
        {"report.txt", "REPORT.TXT", "report.txt"},
        {"long file name.txt", "LONGFILE.TXT", "long file name.txt"},
        {"archive.tar.gz", "ARCHIVE.TAR", "archive.tar.gz"},
        {"Setup.Exe1", "SETUP.EXE", "Setup.Exe1"},
        {"../x", "X", "x"},
        {"C:\\DOS\\evil.com", "EVIL.COM", "evil.com"},
        {".zq-hidden", "ZQ-HIDDE", "zq-hidden"},
        {"..", std::nullopt, std::nullopt},
        {"-rf", "RF", "rf"},
        {"- -.-x", "X", "x"},
        {"+-x.t+t", "X.TT", "+-x.t+t"},
        {"a b[1];=,\"2\".t x", "AB12.TX", "a b[1];=,\"2\".t x"},
        {"caf\xc3\xa9.txt", "CAF.TXT", "caf\xc3\xa9.txt"},
        {"noext.", "NOEXT", "noext."},
        {"CON", std::nullopt, std::nullopt},
        {"nul.txt", std::nullopt, std::nullopt},
        {"lpt1.doc", std::nullopt, std::nullopt},
        {"+++.txt", std::nullopt, "+++.txt"},
        {"tab\there", "TABHERE", std::nullopt},
        {"", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(received_file_name(c.offered, ReceivedNames::Dos83), c.dos) << c.offered;
        EXPECT_EQ(received_file_name(c.offered, ReceivedNames::AsSent), c.as_sent) << c.offered;
    }
}

}  // namespace
}  // namespace zq::transfer
