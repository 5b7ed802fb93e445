/*
 * Builds the fixed layouts of the setup program's screens, keyed A to O, as lists of labels and of
 * fields tied to numbered lines of the configuration. One function per screen drives a
 * ScreenBuilder, with helpers that turn a section, door, conference or protocol number into its
 * line number where an array sits in separate runs of lines. The first call to setup_screens()
 * builds all of the screens into one constant list, and setup_screen() searches that same list by
 * key. No configuration values are held here, just positions, types, widths, limits and line
 * numbers.
 */
#include "setup/setup_screens.h"

#include <array>
#include <cstdio>

namespace zq::setup {
namespace {

// Marks a path on screen C that has no access level. Line numbers in these tables start at 1, so 0
// cannot clash with a real one.
constexpr std::uint16_t kNoSlot = 0;

// Collects one screen piece by piece. Labels and fields are kept in the order of the calls, so
// reordering calls in a screen function reorders its lists.
class ScreenBuilder {
public:
    // Sets the key, the menu line and the two labels shared by every screen. The title is centred
    // in 78 columns: an 18-character title starts at column (78 - 18) / 2 = 30. The size is
    // unsigned, so without the test for 78 or more a longer title would wrap round to a huge
    // column. The column is worked out in its own statement because the title is moved away on the
    // next one.
    ScreenBuilder(char key, std::string title) {
        screen_.key = key;
        screen_.menu_line = std::string(1, key) + ".  " + title;
        const int column = title.size() >= 78 ? 0 : static_cast<int>((78 - title.size()) / 2);
        label(kTitleRow, column, std::move(title));
        label(kHelpRow, 0, kHelpLine);
    }

    void label(int row, int column, std::string text) { screen_.labels.push_back({row, column, std::move(text)}); }

    // Row, column and width are narrowed to eight bits, so values above 255 would be cut without
    // notice. The slot is the configuration line that the field edits.
    void field(int row, int column, FieldType type, int width, std::uint32_t maximum, std::uint16_t slot) {
        screen_.fields.push_back(FormField{static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(column), type,
                                           static_cast<std::uint8_t>(width), maximum, slot});
    }
    void number(int row, int column, int width, std::uint32_t maximum, std::uint16_t slot) {
        field(row, column, FieldType::Number, width, maximum, slot);
    }
    // The maximum is passed as 0 here and for the text kinds, since the limit is given for number
    // fields.
    void yes_no(int row, int column, std::uint16_t slot) { field(row, column, FieldType::YesNo, 1, 0, slot); }
    void text(int row, int column, int width, std::uint16_t slot) {
        field(row, column, FieldType::Text, width, 0, slot);
    }
    void upper(int row, int column, int width, std::uint16_t slot) {
        field(row, column, FieldType::UpperText, width, 0, slot);
    }

    // Moves the finished screen out and leaves the builder's own copy emptied, so it has to be the
    // last call on a builder.
    SetupScreen take() { return std::move(screen_); }

private:
    SetupScreen screen_;
};

// The format must hold exactly one int conversion, as nothing checks it against the argument.
// Output beyond 63 characters is cut by snprintf and stays terminated.
std::string numbered(const char* format, int n) {
    std::array<char, 64> text{};
    std::snprintf(text.data(), text.size(), format, n);
    return text.data();
}

// Lines of the arrays that are split over two runs of the file.
std::uint16_t split_line(int n, int first_count, int first_line, int second_line) {
    // n counts from 1. With a first run of 6 at 491 and a second at 549, n = 6 gives 496 and n = 7
    // gives 549 + 7 - 6 - 1 = 549, the start of the second run.
    return static_cast<std::uint16_t>(n <= first_count ? first_line + n - 1 : second_line + n - first_count - 1);
}
std::uint16_t section_name_line(int n) {
    if (n <= 10) return static_cast<std::uint16_t>(41 + n - 1);
    if (n <= 20) return static_cast<std::uint16_t>(68 + n - 11);
    if (n <= 40) return static_cast<std::uint16_t>(133 + n - 21);
    return static_cast<std::uint16_t>(937 + n - 41);
}
std::uint16_t protocol_line(int p, int first_line, int later_line) { return split_line(p, 4, first_line, later_line); }

constexpr int kLabelColumn = 2;

SetupScreen screen_a() {
    ScreenBuilder b('A', "Initialization Parameters");
    constexpr int kField = 32;
    struct Row {
        const char* label;
        FieldType type;
        int width;
        std::uint32_t maximum;
        std::uint16_t slot;
    };
    constexpr std::array kRows{
        Row{"Modem Port Number:", FieldType::Number, 1, 8, 36},
        Row{"I/O Reg Address:", FieldType::Text, 6, 0, 488},
        Row{"Interrupt Vector:", FieldType::Text, 4, 0, 369},
        Row{"Interrupt Mask:", FieldType::Text, 4, 0, 114},
        Row{"IRQ Number:", FieldType::Number, 2, 15, 78},
        Row{"Internal Comm (Y/N)?", FieldType::YesNo, 1, 0, 490},
        Row{"Modem Initialization String:", FieldType::Text, 36, 0, 51},
        Row{"Modem Off Hook String:", FieldType::Text, 36, 0, 13},
        Row{"Modem On Hook String:", FieldType::Text, 36, 0, 10},
        Row{"Minimum Baud Rate Allowed:", FieldType::Number, 4, 9600, 35},
        Row{"Maximum Baud Rate:", FieldType::Number, 6, 38400, 38},
        Row{"Auto Baud Rate Detect (Y/N)?", FieldType::YesNo, 1, 0, 111},
        Row{"Maximum Idle Time in Seconds:", FieldType::Number, 4, 9999, 59},
        Row{"Printer On Default (Y/N)?", FieldType::YesNo, 1, 0, 32},
        Row{"Sysop In Default (Y/N)?", FieldType::YesNo, 1, 0, 31},
        Row{"Log File On Default (Y/N)?", FieldType::YesNo, 1, 0, 33},
    };
    int row = 2;
    for (const Row& entry : kRows) {
        b.label(row, kLabelColumn, entry.label);
        b.field(row, kField, entry.type, entry.width, entry.maximum, entry.slot);
        // Leaves a blank row after the internal comm question and after the on-hook string, which
        // sets the modem strings apart on rows 9 to 11.
        row += entry.slot == 490 || entry.slot == 10 ? 2 : 1;
    }
    // The sixteen entries and two gaps leave row at 20, so this two-row label takes rows 20 and
    // 21, with its field beside the second.
    b.label(row, kLabelColumn, "Communications Optimization");
    b.label(row + 1, kLabelColumn, "(0=NO/1=MIN/6=MAX)?");
    b.number(row + 1, kField, 1, 6, 439);

    // This reference table shares rows 2 to 8 with the port fields, which end by column 37. The
    // 36-character modem strings start on row 9 and run across column 41, so the table cannot grow
    // downwards without meeting them.
    b.label(2, 41, "Recommended Port Parameters:");
    b.label(3, 41, "Port      I/O    IRQS MASKS VECTORS");
    b.label(4, 41, "(Com1:)   0x03f8 4    0xef  0x0c");
    b.label(5, 41, "(Com2:)   0x02f8 3    0xf7  0x0b");
    b.label(6, 41, "          *      5    0xdf  0x0d");
    b.label(7, 41, "(XT only) *      2    0xfb  0x0a");
    b.label(8, 41, "(AT only) *      9    0xfd  0x71");
    return b.take();
}

SetupScreen screen_b() {
    ScreenBuilder b('B', "Caller Access Levels");
    b.label(2, 0, "Access   Time Limit  U/D Ratio  Max KB per Day  Max Calls per Day");
    b.label(3, 0, "Level    (Minutes)");
    for (int level = 1; level <= 10; ++level) {
        const int row = 3 + level;
        b.label(row, 2, numbered("%2d", level));
        b.number(row, 10, 4, 9999, static_cast<std::uint16_t>(20 + level - 1));
        b.number(row, 22, 3, 999, static_cast<std::uint16_t>(153 + level - 1));
        b.number(row, 36, 4, 9999, static_cast<std::uint16_t>(185 + level - 1));
        b.number(row, 54, 2, 99, static_cast<std::uint16_t>(163 + level - 1));
        if (level == 1) b.label(row, 60, "(New Callers)");
        if (level == 9) b.label(row, 60, "(Assistant SYSOP)");
        if (level == 10) b.label(row, 60, "(SYSOP)");
    }
    constexpr int kField = 36;
    b.label(15, kLabelColumn, "Time Limit for 300 Baud:");
    b.number(15, kField, 4, 9999, 18);
    b.label(16, kLabelColumn, "Access Level for New Callers:");
    b.number(16, kField, 2, 10, 11);
    b.label(17, kLabelColumn, "Closed BBS (Y/N)?");
    b.yes_no(17, kField, 30);
    b.label(18, kLabelColumn, "Subscription BBS (Y/N)?");
    b.yes_no(18, kField, 397);
    b.label(19, kLabelColumn, "Drop Level:");
    b.number(19, kField, 2, 10, 398);
    return b.take();
}

SetupScreen screen_c() {
    ScreenBuilder b('C', "Paths to BBS Files");
    constexpr int kField = 25;
    constexpr int kLevel = 62;
    b.label(2, kLevel, "AL");
    struct Row {
        const char* label;
        std::uint16_t slot;
        std::uint16_t level_slot;
    };
    // The second number is the line of the path and the third the line of its access level. The
    // level lines follow on from 1117 for download paths 1 to 6, with the upload path last at
    // 1123, while the path lines are scattered and have to be listed one by one.
    constexpr std::array kRows{
        Row{"BBS Operating Path:", 52, kNoSlot},     Row{"Message Section Path:", 497, kNoSlot},
        Row{"Normal Text File Path:", 499, kNoSlot}, Row{"Help File Path:", 58, kNoSlot},
        Row{"Upload   File Path:", 57, 1123},        Row{"Download File Path 1:", 500, 1117},
        Row{"Download File Path 2:", 498, 1118},     Row{"Download File Path 3:", 60, 1119},
        Row{"Download File Path 4:", 61, 1120},      Row{"Download File Path 5:", 173, 1121},
        Row{"Download File Path 6:", 174, 1122},
    };
    int row = 3;
    for (const Row& entry : kRows) {
        b.label(row, kLabelColumn, entry.label);
        b.text(row, kField, 34, entry.slot);
        if (entry.level_slot != kNoSlot) b.number(row, kLevel, 2, 10, entry.level_slot);
        ++row;
    }
    b.label(15, kLabelColumn, "New Uploads Public (Y/N)?");
    b.yes_no(15, 30, 62);
    b.label(16, kLabelColumn, "Number of Directory Files:");
    b.number(16, 30, 2, 98, 56);
    return b.take();
}

// Sections first..first+39 in two columns of twenty.
void mail_sections(ScreenBuilder& b, int first) {
    // Both halves get the same headings, 39 columns apart, to match the base column used for the
    // sections below.
    for (int half = 0; half < 2; ++half) {
        const int base = half * 39;
        b.label(2, base, " #  Sctn Name:");
        b.label(2, base + 29, "AL LEN");
    }
    for (int offset = 0; offset < 40; ++offset) {
        // The left column holds offsets 0-19 and the right one 20-39, both on rows 3 to 22. With
        // first = 41, offset 20 is section 61, at the top of the right column (row 3, column 39).
        const int n = first + offset;
        const int base = offset < 20 ? 0 : 39;
        const int row = 3 + offset % 20;
        b.label(row, base, numbered("%2d", n));
        b.text(row, base + 3, 25, section_name_line(n));
        b.number(row, base + 29, 2, 10, static_cast<std::uint16_t>(997 + n - 1));
        const auto kind_line = static_cast<std::uint16_t>(n <= 40 ? 201 + n - 1 : 737 + n - 41);
        // Section 1 must stay a letter: any letter reads as 0 and passes, a digit fails.
        if (n == 1) {
            b.number(row, base + 33, 1, 0, kind_line);
        } else {
            b.text(row, base + 33, 1, kind_line);
        }
    }
    // Row 23 is the first row free below the twenty section rows.
    b.label(23, 0, "Section Kind (LEN): L, E or N");
}

SetupScreen screen_d() {
    ScreenBuilder b('D', "Mail System Parameters Screen 1");
    b.label(1, 0, "Number of Mail Sections (1-80):");
    b.number(1, 32, 2, 80, 40);
    b.label(1, 38, "SYSOP Only to Delete Messages (Y/N)?");
    b.yes_no(1, 75, 113);
    // Screens D and E share one layout; this one shows sections 1-40 and E shows 41-80, each with
    // its own single setting on row 1 above the table.
    mail_sections(b, 1);
    return b.take();
}

SetupScreen screen_e() {
    ScreenBuilder b('E', "Mail System Parameters Screen 2");
    b.label(1, 0, "Max Lines per Message  (1-798):");
    b.number(1, 32, 3, 798, 19);
    mail_sections(b, 41);
    return b.take();
}

SetupScreen screen_f() {
    ScreenBuilder b('F', "Mail System Parameters Screen 3");
    // Four groups of twenty sections stand side by side, 19 columns apart. The headings are joined
    // from two calls because numbered() takes one number: group 3 gives "Sctn 61" and "-80".
    for (int group = 0; group < 4; ++group) {
        const int base = 2 + group * 19;
        b.label(1, base + 1, numbered("Sctn %2d", group * 20 + 1) + numbered("-%d", group * 20 + 20));
        b.label(2, base + 1, "Net   Node  Fl Prg");
    }
    // Row numbers are printed once at the left and count 1 to 20, so in the later groups the
    // section is the row number plus the start of the group less one.
    for (int row = 0; row < 20; ++row) b.label(3 + row, 0, numbered("%2d", row + 1));
    for (int n = 1; n <= 80; ++n) {
        const int group = (n - 1) / 20;
        const int base = 2 + group * 19;
        const int row = 3 + (n - 1) % 20;
        b.number(row, base + 1, 5, 65535, split_line(n, 40, 249, 777));
        b.number(row, base + 7, 5, 65535, split_line(n, 40, 289, 817));
        b.upper(row, base + 13, 2, split_line(n, 40, 329, 857));
        b.number(row, base + 16, 3, 999, split_line(n, 40, 447, 897));
    }
    b.label(23, 0, "FOR FLOW ENTER: D - DELETE or K - KEEP plus C - CRASH or H - HOLD or F - NRML");
    return b.take();
}

SetupScreen screen_g() {
    ScreenBuilder b('G', "Conference Parameters");
    b.label(1, 0, "Nbr of Conferences:");
    b.number(1, 20, 2, 20, 63);
    b.label(2, 0, " #  Conference Path");
    b.label(2, 39, "Private Dir Mail AL");
    for (int n = 1; n <= 20; ++n) {
        const int row = 2 + n;
        b.label(row, 0, numbered("%2d", n));
        b.text(row, 3, 35, split_line(n, 6, 491, 549));
        b.yes_no(row, 42, split_line(n, 6, 93, 507));
        b.number(row, 47, 2, 98, split_line(n, 6, 105, 535));
        b.number(row, 52, 2, 80, split_line(n, 6, 99, 521));
        b.number(row, 56, 2, 10, static_cast<std::uint16_t>(977 + n - 1));
    }
    return b.take();
}

SetupScreen screen_h() {
    ScreenBuilder b('H', "Door Parameters");
    b.label(1, 0, "Nbr of Doors:");
    b.number(1, 14, 2, 40, 64);
    for (int half = 0; half < 2; ++half) b.label(2, half * 40, " #  Key Program      Password Exit AL");
    for (int n = 1; n <= 40; ++n) {
        const int base = n <= 20 ? 0 : 40;
        const int row = 3 + (n - 1) % 20;
        b.label(row, base, numbered("%2d", n));
        b.upper(row, base + 4, 3, static_cast<std::uint16_t>(665 + n - 1));
        b.text(row, base + 8, 12, split_line(n, 6, 87, 563));
        b.text(row, base + 21, 8, split_line(n, 6, 115, 597));
        b.yes_no(row, base + 31, split_line(n, 6, 370, 631));
        b.number(row, base + 35, 2, 10, static_cast<std::uint16_t>(1077 + n - 1));
    }
    return b.take();
}

SetupScreen screen_i() {
    ScreenBuilder b('I', "External Protocol Parameters");
    b.label(2, kLabelColumn, "Number of External Protocols (0 to 6):");
    b.number(2, 41, 1, 6, 9);
    for (int p = 1; p <= 6; ++p) {
        // Each protocol takes three rows: its name with the batch flag, then the download and the
        // upload command. Protocol 6 starts on row 19 and ends on row 21.
        const int row = 4 + (p - 1) * 3;
        b.label(row, kLabelColumn, numbered("Name of External Protocol %d:", p));
        b.text(row, 31, 15, protocol_line(p, 121, 441));
        b.label(row, 50, "Batch Dnld (Y/N)?");
        b.yes_no(row, 68, static_cast<std::uint16_t>(501 + p - 1));
        b.label(row + 1, kLabelColumn, numbered("Protocol %d Download Command:", p));
        b.text(row + 1, 31, 30, protocol_line(p, 125, 443));
        b.label(row + 2, kLabelColumn, numbered("Protocol %d Upload   Command:", p));
        b.text(row + 2, 31, 30, protocol_line(p, 129, 445));
    }
    return b.take();
}

SetupScreen screen_j() {
    ScreenBuilder b('J', "Color Parameters");
    constexpr int kField = 42;
    b.label(3, kLabelColumn, "Local Screen Help Area Color Code:");
    b.number(3, kField, 5, 255, 80);
    b.label(4, kLabelColumn, "Local Screen Status Area Color Code:");
    b.number(4, kField, 5, 255, 81);
    b.label(5, kLabelColumn, "Local Screen Recent Callers Color Code:");
    b.number(5, kField, 5, 255, 82);
    struct Row {
        const char* label;
        std::uint16_t slot;
    };
    constexpr std::array kStrings{
        Row{"ANSI Bulletin Color String:", 83},
        Row{"ANSI Main Menu Color String:", 84},
        Row{"ANSI File Section Color String:", 85},
        Row{"ANSI Mail Section Color String:", 86},
        Row{"ANSI Directory Listing Color String 1:", 14},
        Row{"ANSI Directory Listing Color String 2:", 15},
        Row{"ANSI Directory Listing Color String 3:", 16},
    };
    int row = 7;
    for (const Row& entry : kStrings) {
        b.label(row, kLabelColumn, entry.label);
        b.text(row, kField, 17, entry.slot);
        // Skips a row after the mail section string, so the directory listing strings start on row
        // 12 instead of row 11.
        row += entry.slot == 86 ? 2 : 1;
    }
    return b.take();
}

SetupScreen screen_k() {
    ScreenBuilder b('K', "Illegal Caller Inputs");
    b.label(2, kLabelColumn, "Enter File Name Extentions Which You Wish to Dis-Allow:");
    for (int i = 0; i < 20; ++i) b.upper(4 + i / 10, 2 + (i % 10) * 7, 4, static_cast<std::uint16_t>(377 + i));
    b.label(8, kLabelColumn, "Enter Name Fragments you Wish to Dis-Allow at Logon Time:");
    for (int i = 0; i < 40; ++i) b.upper(10 + i / 8, 2 + (i % 8) * 9, 8, static_cast<std::uint16_t>(399 + i));
    return b.take();
}

// One entry of a single-column screen. An entry takes one row, or two when first_label_row is set;
// the field then stands beside the second row, where label is printed.
struct LabelledField {
    const char* label;
    FieldType type;
    int width;
    std::uint32_t maximum;
    std::uint16_t slot;
    const char* first_label_row = nullptr;   // a label that takes the row above
    const char* note = nullptr;              // text after the field
};

// Notes go after their field, or from note_column when one is given, so that they line up.
void labelled_column(ScreenBuilder& b, std::span<const LabelledField> rows, int first_row, int field_column,
                     int note_column = 0) {
    // Rows are handed out as the entries come, so an entry with a two-row label pushes down
    // everything after it. Nothing limits the number of rows; the caller has to choose a list that
    // fits.
    int row = first_row;
    for (const LabelledField& entry : rows) {
        if (entry.first_label_row != nullptr) b.label(row++, kLabelColumn, entry.first_label_row);
        b.label(row, kLabelColumn, entry.label);
        b.field(row, field_column, entry.type, entry.width, entry.maximum, entry.slot);
        if (entry.note != nullptr) {
            // Without a fixed column the note starts two columns after the field: a one-character
            // field at column 38 puts it at column 41.
            b.label(row, note_column != 0 ? note_column : field_column + entry.width + 2, entry.note);
        }
        ++row;
    }
}

SetupScreen screen_l() {
    ScreenBuilder b('L', "Miscellaneous Parameters 1");
    // The position in this list decides the row, not the line number. Sixteen entries, two of them
    // with a two-row label, fill rows 2 to 19.
    const std::array rows{
        LabelledField{"User ID File Name:", FieldType::UserFile, 12, 0, 53},
        LabelledField{"Path & Name of Program for ALT-F2:", FieldType::Text, 36, 0, 12},
        LabelledField{"Password for ALT-F1 and ALT-F2:", FieldType::Text, 14, 0, 67},
        LabelledField{"Name of Bulletin Board:", FieldType::Text, 36, 0, 65},
        LabelledField{"Screen Write Type:", FieldType::UpperText, 1, 0, 66, nullptr, "(S=Direct/B=Bios/O=Other)"},
        LabelledField{"Check Snow (Y/N)?", FieldType::YesNo, 1, 0, 487},
        LabelledField{"Bonus Time for Uploads:", FieldType::Number, 2, 99, 79},
        LabelledField{"Line Printer Number (1 or 2):", FieldType::Number, 1, 2, 8},
        LabelledField{"Hour of Auto Exit (0 = N/A):", FieldType::Number, 2, 24, 6},
        LabelledField{"Wait Time for Transfer Starts:", FieldType::Number, 3, 120, 7},
        LabelledField{"Screen (0 = N/A):", FieldType::Number, 3, 999, 54, "Delay in Seconds Before Blanking"},
        LabelledField{"DoubleDOS (0=NO/1=YES/2=MAX)?", FieldType::Number, 1, 2, 5, "Optimize for DesqView or"},
        LabelledField{"Command Line Part 1:", FieldType::Text, 36, 0, 17},
        LabelledField{"Command Line Part 2:", FieldType::Text, 36, 0, 34},
        LabelledField{"String to Display at Log Off:", FieldType::Text, 36, 0, 39},
        LabelledField{"Allow LAN Chatting (Y/N)?", FieldType::YesNo, 1, 0, 489},
    };
    labelled_column(b, rows, 2, 38);
    return b.take();
}

SetupScreen screen_m() {
    ScreenBuilder b('M', "Miscellaneous Parameters 2");
    // Eighteen entries, two of them with a two-row label, fill rows 2 to 21. A label such as "for
    // This Node:" is the second half of its sentence; the first half is in the entry's
    // first_label_row.
    const std::array rows{
        LabelledField{"Multi-line BBS System Number:", FieldType::Number, 2, 99, 376},
        LabelledField{"SYSOP's Name:", FieldType::Text, 34, 0, 200},
        LabelledField{"Program (Y/N)?", FieldType::YesNo, 1, 0, 37, "Run BBS With Front-End"},
        LabelledField{"Lock Baud Rate (Y/N)?", FieldType::YesNo, 1, 0, 440},
        LabelledField{"Start Time for SYSOP Avail:", FieldType::Number, 4, 2400, 195},
        LabelledField{"Stop  Time for SYSOP Avail:", FieldType::Number, 4, 2400, 196},
        LabelledField{"for This Node:", FieldType::Number, 2, 10, 199, "Minimum Access Level Required"},
        LabelledField{"Auto Message Repack Time:", FieldType::Number, 4, 2400, 197},
        LabelledField{"Repack Option:", FieldType::UpperText, 1, 0, 112},
        LabelledField{"Message Repack Purge Level:", FieldType::Number, 5, 34463, 198},
        LabelledField{"Allow Comments (Y/N)?", FieldType::YesNo, 1, 0, 241},
        LabelledField{"Your Zone Number:", FieldType::Number, 3, 999, 244},
        LabelledField{"Your Net  Number:", FieldType::Number, 3, 999, 243},
        LabelledField{"Your Node Number:", FieldType::Number, 4, 9999, 242},
        LabelledField{"Host Net  Number:", FieldType::Number, 3, 999, 247},
        LabelledField{"Host Node Number:", FieldType::Number, 4, 9999, 248},
        LabelledField{"Origin line (First  Half):", FieldType::Text, 36, 0, 245},
        LabelledField{"Origin Line (Second Half):", FieldType::Text, 36, 0, 246},
    };
    labelled_column(b, rows, 2, 38);
    return b.take();
}

SetupScreen screen_n() {
    ScreenBuilder b('N', "Miscellaneous Parameters 3");
    // The position in this array is also the index given to counter_slot(), so the labels must
    // stay in the order of the counters it numbers.
    constexpr std::array kCounters{"Total Number of Calls:",     "Number of 300 Baud Calls:",
                                   "Number of 1200 Baud Calls:", "Number of 2400 Baud Calls:",
                                   "Number of 4800 Baud Calls:", "Number of 9600 Baud Calls:"};
    for (std::size_t counter = 0; counter < kCounters.size(); ++counter) {
        const int row = 2 + static_cast<int>(counter);
        b.label(row, kLabelColumn, kCounters[counter]);
        b.number(row, 32, 5, 65535, counter_slot(counter));
    }
    b.label(9, 0, " WARNING: DO NOT MODIFY THESE PARAMETERS UNLESS YOU'RE SURE OF THE VALUES");
    b.label(10, 0, "                      YOU SUPPLY AND WHAT THEY DO!");
    const std::array rows{
        LabelledField{"for Overlay Caching:", FieldType::Number, 2, 12, 55, "Number of 16K EMS Pages",
                      "(Default Value 0)"},
        LabelledField{"Address for Array    Buffer:", FieldType::Number, 6, 65535, 1, nullptr, "(Default Value 0)"},
        LabelledField{"Address for Receive  Buffer:", FieldType::Number, 6, 65535, 2, nullptr, "(Default Value 0)"},
        LabelledField{"Address for Transmit Buffer:", FieldType::Number, 6, 65535, 3, nullptr, "(Default Value 0)"},
        LabelledField{"Address for Message  Buffer:", FieldType::Number, 6, 65535, 4, nullptr, "(Default Value 0)"},
    };
    // The note column is fixed at 40, where the note of a six-character field at column 32 would
    // fall anyway (32 + 6 + 2). The two-character EMS field would otherwise put its note at column
    // 36, out of line with the rest.
    labelled_column(b, rows, 12, 32, 40);
    return b.take();
}

SetupScreen screen_o() {
    ScreenBuilder b('O', "Function Key definitions");
    constexpr std::array kPrefixes{"", "ALT-", "SHF-", "CTL-"};
    for (int block = 0; block < 4; ++block) {
        const int label_column = block < 2 ? 2 : 40;
        for (int key = 3; key <= 10; ++key) {
            const int row = 3 + (block % 2) * 8 + (key - 3);
            b.label(row, label_column, std::string(kPrefixes[static_cast<std::size_t>(block)]) + numbered("F%d:", key));
            b.text(row, label_column + 9, 25, static_cast<std::uint16_t>(705 + block * 8 + key - 3));
        }
    }
    return b.take();
}

std::vector<SetupScreen> build_screens() {
    std::vector<SetupScreen> screens;
    // A new screen must be added to this list to be reachable. The list order is the order callers
    // see; the key comes from each builder, and if two shared a key, setup_screen() would find
    // just the first.
    for (auto* build : {screen_a, screen_b, screen_c, screen_d, screen_e, screen_f, screen_g, screen_h, screen_i,
                        screen_j, screen_k, screen_l, screen_m, screen_n, screen_o}) {
        screens.push_back(build());
    }
    return screens;
}

}  // namespace

std::span<const SetupScreen> setup_screens() {
    // Built on the first call and kept until the program ends. The vector is constant and never
    // grows, so the returned span and the pointers from setup_screen() stay valid between calls.
    static const std::vector<SetupScreen> screens = build_screens();
    return screens;
}

// Accepts either case, since the stored keys are capitals. A key without a screen gives a null
// pointer, which the caller must test for.
const SetupScreen* setup_screen(char key) {
    if (key >= 'a' && key <= 'z') key = static_cast<char>(key - 'a' + 'A');
    for (const SetupScreen& screen : setup_screens()) {
        if (screen.key == key) return &screen;
    }
    return nullptr;
}

bool is_password_line(std::uint16_t slot) {
    return slot == 67 || (slot >= 115 && slot <= 120) || (slot >= 597 && slot <= 630);
}

}  // namespace zq::setup
