/*
 * Tests two separate checks on file names: check_name finds the first problem with a typed name
 * for a transfer, and names_outside_area tells whether a name could reach beyond its file area.
 */
#include "files/name_rules.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace zq::files {
namespace {

TEST(NameRules, TypedNamesAsTheTransferPromptsJudgeThem) {
    // The entry EX blocks FOO.EXE, so an entry need not spell out the whole extension. An empty
    // entry must be passed over, or it would fit every name.
    const std::array<std::string, 3> disallowed = {"EX", "NONE", ""};
    struct Case {
        const char* name;
        char letter;
        bool upload;
        NameProblem expected;
    };
    // ABCDEFGHIJKLM has 13 characters and no dot, yet the answer is TooLong, so length is judged
    // before the missing extension. ABCDEFGHI.TX fits in 12 but has a stem of nine.
    const Case cases[] = {
        {"FOO.ZIP", 'X', false, NameProblem::None},
        {"FOO.ZIP", 'A', false, NameProblem::NeedsBinary},
        {"FOO.SQZ", 'A', true, NameProblem::NeedsBinary},   // a squeezed file: second letter Q
        {"FOO.TXT", 'A', true, NameProblem::None},
        {"FOO BAR.TXT", 'X', false, NameProblem::Blank},
        {"FOO", 'X', false, NameProblem::Blank},            // no extension
        {"ABCDEFGHIJKLM", 'X', false, NameProblem::TooLong},
        {"FOO.ABCD", 'X', false, NameProblem::LongExtension},
        {"ABCDEFGHI.TX", 'X', false, NameProblem::LongStem},
        {"FOO.EXE", 'X', true, NameProblem::DisallowedExtension},
        {"FOO.EXE", 'X', false, NameProblem::None},         // the upload list binds uploads only
        {"FOO.TXT", 'X', true, NameProblem::None},           // "NONE" and empty entries are unused
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(check_name(c.name, c.letter, c.upload, disallowed), c.expected);
    }
    EXPECT_EQ(name_problem_text(NameProblem::DisallowedExtension, "FOO.EXE").front(),
              "Files With an Extention of EXE Are Not Allowed as Uploads-Abort");
}

TEST(NameRules, NamesThatReachOutsideAnArea) {
    struct Case {
        const char* name;
        bool wild_cards;
        bool outside;
    };
    // The wild_cards flag alone decides FOO*.ZIP. Separators, a drive colon, a control character
    // and "|" count as outside, while a byte above 0x7F does not.
    const Case cases[] = {
        {"..\\X", true, true},        {"C:X", true, true},          {"/ETC/PASSWD", true, true},
        {"A/B.ZIP", true, true},      {"FOO\x01.ZIP", true, true},  {"FOO|ID.Z", true, true},
        {"`ID`.Z", false, false},     {"$(ID).Z", false, false},    {"FOO*.ZIP", true, false},
        {"FOO*.ZIP", false, true},    {"\xE4PFEL.TXT", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(names_outside_area(c.name, c.wild_cards), c.outside);
    }
}

}  // namespace
}  // namespace zq::files
