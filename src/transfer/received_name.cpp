#include "transfer/received_name.h"

namespace zq::transfer {

namespace {

// Letters, digits and the punctuation DOS takes in a name; no bytes above 127, which a host
// file system would read as broken UTF-8.
bool dos_keeps(char c) {
    static constexpr std::string_view kPunctuation = "!#$%&'()-@^_`{}~";
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    return kPunctuation.find(c) != std::string_view::npos;
}

// The characters DOS keeps, in upper case, cut to width; a dropped character can leave a "-" in
// front, which goes too.
std::string dos_part(std::string_view text, std::size_t width) {
    std::string part;
    for (char c : text) {
        if (!dos_keeps(c) || (part.empty() && c == '-')) continue;
        part.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
        if (part.size() == width) break;
    }
    return part;
}

std::string_view without_leading(std::string_view text, std::string_view dropped) {
    std::size_t start = text.find_first_not_of(dropped);
    return start == std::string_view::npos ? std::string_view{} : text.substr(start);
}

}  // namespace

std::optional<std::string> received_file_name(std::string_view offered, ReceivedNames rule) {
    offered = offered.substr(0, offered.find('\0'));
    std::size_t cut = offered.find_last_of("/\\:");
    if (cut != std::string_view::npos) offered.remove_prefix(cut + 1);
    // A leading dot hides a file on the host, a leading "-" makes it read as an option.
    offered = without_leading(offered, ". -");
    std::string name;
    if (rule == ReceivedNames::AsSent) {
        name = std::string(offered);
    } else {
        // As DOS parsed a name: up to the first dot, then the extension up to the next one.
        std::size_t dot = offered.find('.');
        std::string_view base = offered.substr(0, dot);
        std::string_view extension;
        if (dot != std::string_view::npos) {
            extension = offered.substr(dot + 1);
            extension = extension.substr(0, extension.find('.'));
        }
        name = dos_part(base, 8);
        std::string suffix = dos_part(extension, 3);
        if (!suffix.empty() && !name.empty()) name += "." + suffix;
    }
    if (name.empty() || !platform::is_safe_name(name, name_rule_of(rule))) return std::nullopt;
    return name;
}

std::optional<std::filesystem::path> received_file_path(const std::filesystem::path& folder,
                                                        std::string_view offered, ReceivedNames rule) {
    auto name = received_file_name(offered, rule);
    if (!name) return std::nullopt;
    return platform::join_outside_name(folder, *name, name_rule_of(rule));
}

}  // namespace zq::transfer
