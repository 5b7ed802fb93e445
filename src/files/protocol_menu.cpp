/*
 * Leads a caller from the protocol menu to a settled file name. select_protocol first handles the
 * refusals, then builds the protocol list, lets choose_letter pick from it, and loops on the name
 * prompt until a name is accepted or the command ends. Each name passes the character and form
 * checks before the areas are searched; a download needs a match it may access, an upload needs a
 * free name. The result travels in a TransferRequest whose letter is kQuit unless a transfer is to
 * go ahead.
 */
#include "files/protocol_menu.h"

#include <cctype>
#include <cstdio>

#include "files/area_paths.h"
#include "files/name_rules.h"
#include "io/caller_output.h"
#include "node/access.h"
#include "node/node.h"
#include "platform/text.h"

namespace zq::files {
namespace {

// One more than the 12 characters check_name accepts, so that an overlong name can be typed and
// refused with a message instead of being cut to a valid one.
constexpr std::size_t kNameLength = 13;

// Cost of one 128-byte block at a rate: whole seconds in per_block plus a fraction in
// ten-thousandths. At 300 that is 4 + 0.4333 seconds.
struct RateCost {
    std::uint32_t rate;
    std::int64_t per_ten_thousand;
    std::int64_t per_block;
};
constexpr RateCost kRateCosts[] = {{300, 4333, 4}, {1200, 1083, 1}, {2400, 5542, 0}, {4800, 2771, 0}, {9600, 1385, 0}};

void menu_entry(io::CallerDialogue& dialogue, const Protocol& protocol, bool upload, bool right_hand) {
    dialogue.set_colour(io::kColourListing2);
    dialogue.put_text("[");
    dialogue.set_colour(io::kColourListing3);
    dialogue.put_text(std::string(1, protocol.letter));
    dialogue.set_colour(io::kColourListing2);
    char text[64];
    std::string menu = protocol.menu_text.substr(0, 15);
    // Fixed columns: with the bracket this makes 36 characters, well inside the buffer. A
    // left-hand entry keeps the padding so that the right-hand one lines up; a right-hand entry is
    // trimmed and ends the line.
    std::snprintf(text, sizeof text, "]%-15.15s %-15.15s    ", menu.c_str(),
                  !upload && protocol.batch_download ? "(Batch)" : "");
    std::string shown = text;
    if (right_hand) {
        dialogue.put_line(std::string(platform::trim_trailing_blanks(shown)));
    } else {
        dialogue.put_text(shown);
    }
}

char choose_letter(Node& node, io::CallerDialogue& dialogue, const std::vector<Protocol>& protocols, bool upload) {
    while (dialogue.connected()) {
        dialogue.put_line("Select Transfer Protocol:");
        for (std::size_t i = 0; i < protocols.size(); ++i) menu_entry(dialogue, protocols[i], upload, i % 2 == 1);
        // With an odd number of entries the last one is left-hand and has not ended its line.
        if (protocols.size() % 2 == 1) dialogue.new_line();
        dialogue.set_colour(io::kColourListing2);
        dialogue.put_text("[");
        dialogue.set_colour(io::kColourListing3);
        dialogue.put_text("Q");
        dialogue.set_colour(io::kColourListing2);
        dialogue.put_text("]uit to Main Menu: ");
        auto key = static_cast<char>(std::toupper(dialogue.get_key(io::KeyMode::WaitEcho)));
        dialogue.new_line();
        dialogue.set_colour(io::kColourFile);
        if (key == kQuit) return kQuit;
        if (key < '0') continue;
        // The entry is shown to everyone, but below the sysop's level its key just brings the menu
        // up again, like an unknown letter.
        if (key == 'P' && node.call.caller_level < kSysopLevel) continue;
        // Returns no letter but kQuit that is not in the list, which lets select_protocol use its
        // own lookup without a null check.
        if (find_protocol(protocols, key) != nullptr) return key;
    }
    return kQuit;
}

}  // namespace

// A configured name supplies its own key: "Zmodem" becomes letter 'Z' with the menu text "modem".
// Built-in entries come first and therefore win any clash of letters.
std::vector<Protocol> transfer_protocols(Node& node) {
    std::vector<Protocol> protocols = {
        {'A', "SCII", "ASCII", false},           {'C', "ksm/Xmodem", "Xmodem", false},
        {'X', "modem/CRC", "Xmodem/CRC", false}, {'1', "K-Xmodem", "1K-Xmodem", false},
        {'S', "ealink", "Sealink", true},        {'P', "TEST (ignore)", "Zmodem", true},
    };
    const core::BbsConfig& config = node.config;
    int count = std::min<int>(config.external_protocol_count, static_cast<int>(core::kProtocolCount));
    for (int k = 0; k < count; ++k) {
        const std::string& name = config.protocol_name[static_cast<std::size_t>(k)];
        if (name.empty() || is_unused_path(name)) continue;
        auto letter = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
        // Q is taken by the quit entry, characters below '0' are ignored by choose_letter, and a
        // letter already in the list would never be reached.
        if (letter == kQuit || letter < '0' || find_protocol(protocols, letter) != nullptr) continue;
        // k is the slot in the configuration, not the place in the menu, so skipped slots do not
        // shift it.
        protocols.push_back({letter, name.substr(1), name, config.protocol_batch[static_cast<std::size_t>(k)], k});
    }
    return protocols;
}

// Compares case exactly; the letters in the list are upper case. The pointer refers into the
// vector and is good until that is changed or destroyed.
const Protocol* find_protocol(const std::vector<Protocol>& protocols, char letter) {
    for (const Protocol& protocol : protocols) {
        if (protocol.letter == letter) return &protocol;
    }
    return nullptr;
}

std::int64_t estimate_transfer_seconds(std::int64_t size, std::uint32_t rate) {
    // Rounds up to whole blocks and treats a negative size as 0. For 1000 bytes at 2400 that is 8
    // blocks: 8 * 5542 / 10000 gives 4, plus 0, plus 1, so 5 seconds.
    std::int64_t blocks = (std::max<std::int64_t>(size, 0) + 127) / 128;
    for (const RateCost& cost : kRateCosts) {
        if (cost.rate == rate) return blocks * cost.per_ten_thousand / 10000 + blocks * cost.per_block + 1;
    }
    // A rate that is not in the table gives the minimum.
    return 1;
}

// Compares path beginnings, ignoring case. A directory under several configured paths must satisfy
// the level of each; one under none of them is allowed.
bool path_access_allowed(Node& node, std::string_view directory) {
    const core::BbsConfig& config = node.config;
    auto under = [&](const std::string& path) {
        return !is_unused_path(path) && directory.size() >= path.size() &&
               platform::equal_ignoring_case(directory.substr(0, path.size()), path);
    };
    for (std::size_t i = 0; i < core::kDownloadPathCount; ++i) {
        if (under(config.download_path[i]) && node.call.caller_level < config.download_path_level[i]) return false;
    }
    return !(under(config.upload_path) && node.call.caller_level < config.upload_path_level);
}

bool check_file_name(Node& node, io::CallerDialogue& dialogue, std::string_view name, char letter, bool upload) {
    NameProblem problem = check_name(name, letter, upload, node.config.illegal_extension);
    if (problem == NameProblem::None) return true;
    // These two refusals are shown in another colour, and the prompt colour is restored
    // afterwards.
    bool coloured = problem == NameProblem::NeedsBinary || problem == NameProblem::DisallowedExtension;
    if (coloured) dialogue.set_colour(io::kColourListing1);
    for (const std::string& line : name_problem_text(problem, name)) dialogue.put_line(line);
    if (coloured) dialogue.set_colour(io::kColourFile);
    return false;
}

// Also used for the name clash test of an upload. It overwrites search.mask, and a hit in the
// upload directory ends the search before the other areas are looked at.
int find_for_download(Node& node, FileSearch& search, std::string_view name) {
    search.mask = std::string(name);
    int found = 0;
    if (!node.config.new_uploads_public) found = search.search_areas(node.config.upload_path, kSearchOnePath);
    if (found == 0) found = search.search_areas("", kSearchAllAreas);
    return found;
}

TransferRequest select_protocol(Node& node, io::CallerDialogue& dialogue, bool upload, std::string_view title) {
    // Starts with letter kQuit, so each refusal below can return it as it is.
    TransferRequest request;
    dialogue.start_listing();
    dialogue.put_line(title);
    dialogue.set_colour(io::kColourFile);
    if (node.session.timed_event.warning_time != 0) {
        dialogue.put_line("File Transfers are not Permitted Due to Pending Event");
        return request;
    }
    if (node.call.caller_level <= kNewCallerLevel) {
        dialogue.set_colour(io::kColourListing3);
        dialogue.put_line("You cannot transfer files yet.");
        dialogue.put_line("Request Access from Sysop.");
        dialogue.wait_for_enter();
        return request;
    }
    // Local sessions are let through when debug mode is on.
    if (node.call.local_session && node.run.debug_mode == 0) {
        dialogue.put_line("Abort- Cannot Transfer Files in Local Mode");
        return request;
    }
    std::vector<Protocol> protocols = transfer_protocols(node);
    char letter = choose_letter(node, dialogue, protocols, upload);
    if (letter == kQuit) return request;
    const Protocol* protocol = find_protocol(protocols, letter);
    request.letter = letter;
    if (!upload && protocol->batch_download) {
        request.batch = true;
        return request;   // the batch list decides (build_batch_list)
    }

    // Stays set for the rest of the loop: after one such name, even a good one ends the command.
    bool abort_marked = false;
    while (dialogue.connected()) {
        std::string prompt = upload ? "FileName You're Uploading (" : "FileName to Download (Wildcard for 1st match-";
        std::string name = platform::upper_case(dialogue.ask(prompt + "Return to Abort)? ", kNameLength, io::Echo::Text));
        if (name.empty()) break;
        // A name that reaches outside the areas (or an upload name with wild cards) ends the
        // command without a word once a name passes the checks.
        if (names_outside_area(name, !upload) || (upload && name.find_first_of("*?") != std::string::npos))
            abort_marked = true;
        // A marked command passes kQuit as the letter, which switches off the rule for letter 'A';
        // the other rules still apply.
        if (!check_file_name(node, dialogue, name, abort_marked ? kQuit : letter, upload)) continue;
        if (abort_marked) break;

        // A new search for each name, so no result of an earlier attempt is left in it.
        FileSearch search(node, dialogue);
        search.hide_private_files = !upload && node.call.caller_level < kSysopLevel;
        std::string mask = name;
        if (upload) {
            std::size_t dot = mask.rfind('.');
            // Widens the extension so that other versions of the file are noticed: uploading
            // "FOO.ZIP" searches for "FOO.*" and would find "FOO.ARC".
            if (dot != std::string::npos) mask = mask.substr(0, dot + 1) + "*";
        }
        int found = find_for_download(node, search, mask);
        if (!upload) {
            if (found == 0 || !search.found()) {
                dialogue.put_line("File not Found");
                continue;
            }
            const FoundFile& file = *search.found();
            // Tested on the directory of the match, which is not known until the search is done.
            if (!path_access_allowed(node, file.directory)) {
                dialogue.put_line("You're Access Level is too Low to Download That File");
                dialogue.wait_for_enter();
                continue;
            }
            // The names differ when a wild card picked the file, so the caller confirms it; any
            // answer but Y returns to the name prompt.
            if (file.name != name && dialogue.ask_yes_no("Download " + file.name + " (y/N)? ") != 'Y') continue;
            request.name = file.name;
            request.found = file;
            return request;
        }
        if (found > 0 && search.found()) {
            const std::string& existing = search.found()->name;
            // The identical name is refused outright, while a match that differs, say in its
            // extension, can be accepted by the caller.
            if (existing == name) {
                dialogue.put_line("The Filename Specified is in Use");
                continue;
            }
            if (dialogue.ask_yes_no("File " + existing + " is Already Here-Upload Anyway (y/N)? ") != 'Y') continue;
        }
        request.name = name;
        return request;
    }
    // Reached on an empty name, a marked command or a lost connection; the letter was already set
    // to the chosen protocol and must be taken back, or the request would look settled.
    request.letter = kQuit;
    return request;
}

}  // namespace zq::files
