/*
 * Pins down three ways of matching text: match_mask for database records, match_dos_wildcard for
 * directory searches and contains_keyword for plain text. The two mask functions differ on
 * purpose, so a change to one must not be carried over to the other.
 */
#include <gtest/gtest.h>

#include "files/name_mask.h"

namespace zq::files {
namespace {

// Both tables use this type. README with "*.*", FOO.ZIP with "FOO*" and ABBBC with "A?C" stand in
// both with opposite results.
struct MaskCase {
    const char* name;
    const char* mask;
    bool matches;
};

// The text between wild cards must appear in order, the first run at the start and the last at the
// end. For "AB*BC" the name AB uses up its B on the first run, so nothing is left for BC.
TEST(NameMask, DatabaseMasks) {
    const MaskCase cases[] = {
        {"FOO.ZIP", "*.ZIP", true},
        {"FOO.ZIPX", "*.ZIP", false},
        {"FOO.ZIP", "*.*", true},
        {"README", "*.*", false},          // a record name without a dot
        {"README", "*", true},
        {"ABC", "A?C", true},
        {"ABBBC", "A?C", true},             // "?" behaves like "*"
        {"AC", "A?C", true},
        {"FOO.ZIP", "FOO*", true},
        {"FOOBAR.TXT", "FOO*", true},
        {"FXFOO.TXT", "FOO*", false},       // the first run is anchored at the start
        {"ACAB.TXT", "AB*", false},
        {"FOO.ZIP", "FOO.ZIP", true},
        {"FOO.ZIPX", "FOO.ZIP", false},
        {"FOO.ZI", "FOO.ZIP", false},
        {"foo.zip", "FOO.ZIP", true},
        {"A.B", "*A.B*.B", false},          // runs may not overlap
        {"A.B.B", "*A.B*.B", true},
        {"GAME1.ARC", "G*1*.A?C", true},
        {"GAME.ARC", "G*1*.A?C", false},
        {"AB", "AB*BC", false},
        {"FOO.ZIP", "", false},
        {"", "*", true},
        {"", "?", true},
        {"", "A", false},
    };
    for (const MaskCase& c : cases) EXPECT_EQ(match_mask(c.name, c.mask), c.matches) << c.name << " ~ " << c.mask;
}

// Stem and extension are matched apart. In ABBBC the "?" takes one B, and the next B then fails
// against C.
TEST(NameMask, DirectorySearchMasks) {
    const MaskCase cases[] = {
        {"README", "*.*", true},
        {"FOO.ZIP", "*.*", true},
        {"FOO.ZIP", "*.ZIP", true},
        {"FOO.ZIX", "*.ZIP", false},
        {"FOO", "FOO*", true},
        {"FOO.ZIP", "FOO*", false},       // no extension in the mask: only names without one
        {"FOO.ZIP", "FOO*.*", true},
        {"ABC", "A?C", true},
        {"ABBBC", "A?C", false},
        {"AB", "A??", true},              // "?" also matches the blank padding
        {"foo.zip", "F?O.Z*", true},
        {"FOO.ZIP", "", false},
    };
    for (const MaskCase& c : cases) EXPECT_EQ(match_dos_wildcard(c.name, c.mask), c.matches) << c.name << " ~ " << c.mask;
}

// The keyword is matched as one string, blanks included, so two blanks do not equal one.
TEST(NameMask, Keywords) {
    EXPECT_TRUE(contains_keyword("A Fine Game for two", "FINE GAME"));
    EXPECT_TRUE(contains_keyword("anything", ""));
    EXPECT_FALSE(contains_keyword("GAM", "GAME"));
    EXPECT_FALSE(contains_keyword("A FINE  GAME", "FINE GAME"));
}

}  // namespace
}  // namespace zq::files
