#include "node/config_defaults.h"

#include <array>
#include <cstdint>

#include "node/config.h"

namespace zq::core {
namespace {

struct DefaultRun {
    std::uint16_t first_line;
    std::uint16_t line_count;
    std::string_view value;
};

// In line order. Every line has a default of its own, lines read and not used included (the overlay
// pages, the spare per-level values, the mail processor's flow flags and purge levels), so no line
// needs a filler value.
constexpr std::array kDefaults{
    DefaultRun{1, 5, "0"},        // memory segments 1-4, multitasker optimisation
    DefaultRun{6, 1, "0"},        // auto exit hour
    DefaultRun{7, 1, "90"},       // transfer start wait
    DefaultRun{8, 1, "1"},        // printer number
    DefaultRun{9, 1, "0"},        // external protocol count
    DefaultRun{10, 1, "ATS0=0HM"},
    DefaultRun{11, 1, "1"},       // new caller level
    DefaultRun{12, 1, "C:\\COMMAND"},
    DefaultRun{13, 1, "ATH1M"},
    DefaultRun{14, 1, "31-1"},    // directory listing colours
    DefaultRun{15, 1, "32"},
    DefaultRun{16, 1, "36"},
    DefaultRun{17, 1, "A,B,C,D,E,F,G,H,I,J,K,L,M,N,O,P,Q,"},
    DefaultRun{18, 1, "0"},       // 300 baud time limit
    DefaultRun{19, 1, "99"},      // lines per message
    DefaultRun{20, 1, "45"},      // daily minutes of levels 1-10
    DefaultRun{21, 1, "75"},
    DefaultRun{22, 1, "90"},
    DefaultRun{23, 1, "120"},
    DefaultRun{24, 1, "150"},
    DefaultRun{25, 1, "180"},
    DefaultRun{26, 1, "210"},
    DefaultRun{27, 1, "240"},
    DefaultRun{28, 1, "0"},
    DefaultRun{29, 1, "280"},
    DefaultRun{30, 1, "N"},       // closed board
    DefaultRun{31, 1, "N"},       // sysop in
    DefaultRun{32, 1, "N"},       // printer on
    DefaultRun{33, 1, "Y"},       // log file on
    DefaultRun{34, 1, "R,S,T,U,V,W,X,Y,Z,!,@,#,$,%,^"},
    DefaultRun{35, 1, "300"},
    DefaultRun{36, 1, "2"},       // COM2
    DefaultRun{37, 1, "N"},       // front end
    DefaultRun{38, 1, "2400"},
    DefaultRun{39, 1, "Leave a comment for the SYSOP (Y/N)?"},
    DefaultRun{40, 1, "01"},      // mail sections
    DefaultRun{41, 1, "General Mail"},
    DefaultRun{42, 9, "NONE"},    // section names 2-10
    DefaultRun{51, 1, "AT&FS0=1S2=255V1X1&D2&C1&T5E1Q0"},
    DefaultRun{52, 1, "C:\\ZQ-BBS\\"},
    DefaultRun{53, 1, "USERS.BBS"},  // replaced by the name asked for
    DefaultRun{54, 1, "0"},       // screen blanking
    DefaultRun{55, 1, "0"},       // overlay caching pages
    DefaultRun{56, 1, "18"},      // directory files
    DefaultRun{57, 1, "D:\\FILES\\UPLOADS\\"},
    DefaultRun{58, 1, "C:\\ZQ-BBS\\HELP\\"},
    DefaultRun{59, 1, "180"},     // idle seconds
    DefaultRun{60, 2, "NONE"},    // download paths 3, 4
    DefaultRun{62, 1, "Y"},       // new uploads public
    DefaultRun{63, 1, "0"},       // conferences
    DefaultRun{64, 1, "0"},       // doors
    DefaultRun{65, 1, "ZQ-BBS Bulletin Board"},
    DefaultRun{66, 1, "Y"},       // screen write type
    DefaultRun{67, 1, "KNOTWEED"},
    DefaultRun{68, 10, "NONE"},   // section names 11-20
    DefaultRun{78, 1, "3"},       // IRQ
    DefaultRun{79, 1, "50"},      // upload bonus
    DefaultRun{80, 3, "14"},      // local screen colours
    DefaultRun{83, 1, "36-1"},    // bulletin, menu, file, mail colours
    DefaultRun{84, 1, "31-1"},
    DefaultRun{85, 1, "33-1"},
    DefaultRun{86, 1, "32-1"},
    DefaultRun{87, 6, "NONE"},    // door programs 1-6
    DefaultRun{93, 6, "N"},       // conference private 1-6
    DefaultRun{99, 6, "0"},       // conference mail section 1-6
    DefaultRun{105, 6, "0"},      // conference directory 1-6
    DefaultRun{111, 1, "Y"},      // auto baud detect
    DefaultRun{112, 1, "N"},      // repack option
    DefaultRun{113, 1, "N"},      // sysop only deletes
    DefaultRun{114, 1, "0xf7"},   // interrupt mask
    DefaultRun{115, 6, "NONE"},   // door passwords 1-6
    DefaultRun{121, 12, "NONE"},  // protocol names and commands 1-4
    DefaultRun{133, 20, "NONE"},  // section names 21-40
    DefaultRun{153, 1, "0"},      // transfer ratio of levels 1-10
    DefaultRun{154, 1, "10"},
    DefaultRun{155, 1, "20"},
    DefaultRun{156, 1, "30"},
    DefaultRun{157, 1, "40"},
    DefaultRun{158, 1, "50"},
    DefaultRun{159, 4, "999"},
    DefaultRun{163, 1, "1"},      // calls per day of levels 1-10
    DefaultRun{164, 1, "3"},
    DefaultRun{165, 1, "5"},
    DefaultRun{166, 7, "99"},
    DefaultRun{173, 2, "NONE"},   // download paths 5, 6
    DefaultRun{175, 1, "0"},      // spare per-level values
    DefaultRun{176, 1, "5"},
    DefaultRun{177, 1, "10"},
    DefaultRun{178, 1, "20"},
    DefaultRun{179, 6, "99"},
    DefaultRun{185, 1, "0"},      // daily kilobytes of levels 1-10
    DefaultRun{186, 1, "500"},
    DefaultRun{187, 1, "1000"},
    DefaultRun{188, 1, "5000"},
    DefaultRun{189, 6, "9999"},
    DefaultRun{195, 1, "1800"},   // sysop available from
    DefaultRun{196, 1, "2200"},   // sysop available until
    DefaultRun{197, 1, "0"},      // auto repack time
    DefaultRun{198, 1, "1000"},   // repack purge level
    DefaultRun{199, 1, "1"},      // node minimum level
    DefaultRun{200, 1, "SYSOP"},
    DefaultRun{201, 40, "L"},     // section kinds 1-40
    DefaultRun{241, 1, "Y"},      // comments allowed
    DefaultRun{242, 3, "0"},      // own node, net, zone
    DefaultRun{245, 2, "NONE"},   // origin halves
    DefaultRun{247, 2, "0"},      // host net, node
    DefaultRun{249, 80, "0"},     // echo nets and nodes 1-40
    DefaultRun{329, 40, "DC"},    // flow flags 1-40
    DefaultRun{369, 1, "0x0b"},   // interrupt vector
    DefaultRun{370, 6, "N"},      // door exit flags 1-6
    DefaultRun{376, 1, "01"},     // node number
    DefaultRun{377, 20, "NONE"},  // illegal extensions
    DefaultRun{397, 1, "N"},      // subscription board
    DefaultRun{398, 1, "1"},      // drop level
    DefaultRun{399, 40, "NONE"},  // illegal name fragments
    DefaultRun{439, 1, "0"},      // comm optimisation
    DefaultRun{440, 1, "N"},      // lock baud rate
    DefaultRun{441, 6, "NONE"},   // protocol names and commands 5, 6
    DefaultRun{447, 40, "50"},    // purge levels 1-40
    DefaultRun{487, 1, "N"},      // check snow
    DefaultRun{488, 1, "0x02f8"}, // UART address
    DefaultRun{489, 1, "N"},      // LAN chat
    DefaultRun{490, 1, "Y"},      // internal comm
    DefaultRun{491, 6, "NONE"},   // conference paths 1-6
    DefaultRun{497, 1, "C:\\ZQ-BBS\\MSGS\\"},
    DefaultRun{498, 1, "D:\\FILES\\"},
    DefaultRun{499, 1, "C:\\ZQ-BBS\\TEXT\\"},
    DefaultRun{500, 1, "C:\\FILES\\"},
    DefaultRun{501, 6, "N"},      // protocol batch
    DefaultRun{507, 14, "N"},     // conference private 7-20
    DefaultRun{521, 28, "0"},     // conference mail sections and directories 7-20
    DefaultRun{549, 14, "NONE"},  // conference paths 7-20
    DefaultRun{563, 68, "NONE"},  // door programs and passwords 7-40
    DefaultRun{631, 34, "N"},     // door exit flags 7-40
    DefaultRun{665, 40, "0"},     // door keys
    DefaultRun{705, 32, "NONE"},  // function keys
    DefaultRun{737, 40, "L"},     // section kinds 41-80
    DefaultRun{777, 80, "0"},     // echo nets and nodes 41-80
    DefaultRun{857, 40, "DC"},    // flow flags 41-80
    DefaultRun{897, 40, "50"},    // purge levels 41-80
    DefaultRun{937, 40, "NONE"},  // section names 41-80
    DefaultRun{977, 147, "0"},    // levels of conferences, sections, doors, download and upload paths
};

// Each line gets exactly one default; checked when building.
constexpr bool defaults_cover_every_line() {
    std::size_t next_line = 1;
    for (const DefaultRun& run : kDefaults) {
        if (run.first_line != next_line || run.line_count == 0 || run.value.empty()) return false;
        next_line += run.line_count;
    }
    return next_line == kConfigLineCount + 1;
}
static_assert(defaults_cover_every_line(), "the default runs must cover lines 1..1123 in order, once each");

}  // namespace

std::vector<std::string> default_configuration_lines(std::string_view user_file_name) {
    std::vector<std::string> lines;
    lines.reserve(kConfigLineCount);
    for (const DefaultRun& run : kDefaults) {
        for (std::size_t line = 0; line < run.line_count; ++line) lines.emplace_back(run.value);
    }
    if (!user_file_name.empty()) lines[53 - 1] = std::string(user_file_name.substr(0, kConfigValueLength));
    return lines;
}

std::string join_configuration_lines(const std::vector<std::string>& lines) {
    std::string text;
    std::size_t size = 0;
    for (const std::string& line : lines) size += line.size() + 2;
    text.reserve(size);
    for (const std::string& line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

std::string default_configuration_text(std::string_view user_file_name) {
    return join_configuration_lines(default_configuration_lines(user_file_name));
}

}  // namespace zq::core
