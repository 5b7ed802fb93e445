/*
 * Decides what a caller may see and open from the section tables in the configuration and the
 * caller's level and conference bits. Section numbers start at 1 and the tables at 0, so each
 * lookup checks the range before subtracting 1. The per-section answers are then combined into two
 * separate verdicts, one for opening a section and one for listing it.
 */
#include "messages/section_access.h"

#include <cstdio>

#include "messages/section_files.h"
#include "node/access.h"

namespace zq::messages {
namespace {

bool valid_section(int section) { return section >= 1 && section <= kMaxSections; }

bool hidden(char kind) { return kind >= 'a' && kind <= 'z'; }

// Keeps the letter's case, which is what marks a section as hidden; section_kind folds it away, so
// tests for hiding must start from here.
char raw_kind(const core::BbsConfig& config, int section) {
    return valid_section(section) ? config.section_kind[static_cast<std::size_t>(section - 1)] : '\0';
}

}  // namespace

bool section_in_use(std::string_view name) { return !name.empty() && name != "NONE" && name != "none"; }

std::string_view section_name(const core::BbsConfig& config, int section) {
    if (!valid_section(section)) return {};
    return config.section_name[static_cast<std::size_t>(section - 1)];
}

int section_min_level(const core::BbsConfig& config, int section) {
    return valid_section(section) ? config.section_min_level[static_cast<std::size_t>(section - 1)] : 0;
}

char section_kind(const core::BbsConfig& config, int section) {
    const char kind = raw_kind(config, section);
    return hidden(kind) ? static_cast<char>(kind - 'a' + 'A') : kind;
}

bool is_conference_section(const core::BbsConfig& config, int section) {
    if (!valid_section(section)) return false;
    for (std::int16_t owned : config.conference_mail_section) {
        if (owned == section) return true;
    }
    return false;
}

// The table index is also the bit number: if entry 2 holds 45, a caller with bit 2 set is a member
// for section 45. Several conferences may share one section, and membership of any of them is
// enough.
bool member_of_owning_conference(const core::BbsConfig& config, const CallerAccess& caller, int section) {
    if (!valid_section(section)) return false;
    for (std::size_t conference = 0; conference < config.conference_mail_section.size(); ++conference) {
        if (config.conference_mail_section[conference] == section && caller.conferences.test(conference)) {
            return true;
        }
    }
    return false;
}

// A number out of range is not denied here, so callers also need section_in_use, which fails on
// the empty name such a number gives.
bool section_denied(const core::BbsConfig& config, const CallerAccess& caller, int section) {
    if (is_conference_section(config, section) && caller.level != kSysopLevel &&
        !member_of_owning_conference(config, caller, section)) {
        return true;
    }
    return hidden(raw_kind(config, section)) && caller.level < kAssistantSysopLevel;
}

bool section_listed(const core::BbsConfig& config, const CallerAccess& caller, int section) {
    if (!valid_section(section)) return false;
    // For a conference section membership alone decides; its name and kind letter are not looked
    // at.
    if (is_conference_section(config, section)) return member_of_owning_conference(config, caller, section);
    return section_in_use(section_name(config, section)) &&
           (!hidden(raw_kind(config, section)) || caller.level >= kAssistantSysopLevel);
}

std::string section_list_entry(int section, std::string_view name) {
    char entry[48];
    // snprintf needs a terminated string, which a string_view does not promise. Names are padded
    // or cut to 32 characters, so a two-digit section gives 37 characters and entries line up in
    // columns.
    const std::string text(name);
    std::snprintf(entry, sizeof entry, "%02d: %-32.32s ", section, text.c_str());
    return entry;
}

}  // namespace zq::messages
