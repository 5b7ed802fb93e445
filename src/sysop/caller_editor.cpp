/*
 * Lets an editor look up another caller's record, choose a change and store it in the user file.
 * The dialogue yields a CallerEdit, a second step turns that into a change function, and one
 * writer applies such functions, including those for conference membership. The record on the
 * screen may be out of date by the time the answer comes, so the writer runs the function on a
 * freshly read record instead of storing the one shown. If the record belongs to the caller on
 * line at this node, the same function is then run on the copy in memory.
 */
#include "sysop/caller_editor.h"

#include <string>

#include "io/text_format.h"
#include "messages/caller_purge.h"
#include "node/access.h"
#include "node/node.h"
#include "platform/clock.h"
#include "platform/share_file.h"
#include "platform/text.h"
#include "users/caller_names.h"
#include "users/current_file.h"
#include "users/user_file.h"

namespace zq::sysop {
namespace {

using formats::UserRecord;

constexpr int kHighestAssistantChoice = 3;

// The record number of the caller named, 0 when no record has that name; nullopt for Enter.
std::optional<std::int32_t> ask_caller(Node& node, io::CallerDialogue& dialogue, std::string_view prompt) {
    std::string name = platform::upper_case(dialogue.ask(prompt, users::kMaxNameLength, io::Echo::Text));
    if (name.empty()) return std::nullopt;
    dialogue.put_line("Searching User List");
    // After a nonzero result the loops below take the record itself from node.user.found, so a
    // lookup has to come directly before that use.
    return users::find_user(node, name);
}

Result<platform::ShareFile, int> open_user_file(Node& node, platform::Share share) {
    return users::open_current(node, node.config.bbs_path, node.config.user_file_name,
                               {platform::Access::ReadWrite, share, platform::Create::No});
}

// Records are numbered from 1 and lie back to back, so record 1 starts at offset 0 and record 3 at
// twice kSize. Both factors are widened before the multiplication so that a large number cannot
// overflow 32 bits. A number below 1 would give a negative offset.
std::int64_t record_offset(std::int32_t number) {
    return static_cast<std::int64_t>(number - 1) * static_cast<std::int64_t>(UserRecord::kSize);
}

// A short read counts as no record. That is how update_new_callers notices the end of the file,
// and it keeps a partly filled buffer from being decoded.
std::optional<UserRecord> read_record(platform::ShareFile& file, std::int32_t number) {
    std::array<std::uint8_t, UserRecord::kSize> bytes{};
    if (!file.seek(record_offset(number), platform::Origin::Begin)) return std::nullopt;
    auto read = file.read(bytes);
    if (!read || *read != bytes.size()) return std::nullopt;
    return UserRecord::decode(bytes);
}

// The caller on line here keeps his own copy of the record; it must say the same, or his log-off
// would write the old values back.
void follow_in_this_call(Node& node, std::int32_t number, const std::function<void(UserRecord&)>& change) {
    // Another caller's record does not concern this call, and a record in memory that is already
    // free is left as it is.
    if (number != node.call.record_number || node.user.record.is_free()) return;
    // The change is tried on a copy. If it frees the record, as a deletion may, the caller on line
    // keeps the record he has until the call ends.
    UserRecord changed = node.user.record;
    change(changed);
    if (changed.is_free()) return;
    // The level in force for the call is held apart from the record. It is replaced only when the
    // change really altered the level, so changing a conference leaves it alone.
    if (changed.level != node.user.record.level) node.call.caller_level = changed.level;
    node.user.record = changed;
}

}  // namespace

// Computed afresh for each edit by the loops below, because an editor who changes his own record
// changes his level in mid-session.
EditorRights editor_rights(const Node& node) {
    return {.level = node.call.caller_level, .sysop_at_console = caller_is_sysop(node) && node.call.local_session};
}

// Shows the record and turns the answers into a CallerEdit. An edit with no level and remove false
// means that nothing is to be done, and each refusal or broken-off dialogue ends that way.
CallerEdit edit_caller(io::CallerDialogue& dialogue, const UserRecord& record, const EditorRights& editor) {
    dialogue.put_line(io::format_text("Caller Name:    %s", record.name.text().c_str()));
    dialogue.put_line(io::format_text("Caller Address: %s", record.street.text().c_str()));
    dialogue.put_line(io::format_text("City:           %s, State: %s, Zip: %s", record.city.text().c_str(),
                                      record.state.text().c_str(), record.zip.text().c_str()));
    dialogue.put_line(io::format_text("Home Phone:     %s", record.home_phone.text().c_str()));
    dialogue.put_line(io::format_text(record.is_sysop != 0 ? "BBS  Phone:     %s" : "Work Phone:     %s",
                                      record.work_phone.text().c_str()));
    dialogue.put_line("Last on:        " + platform::date_text(record.last_call).substr(0, 24));
    dialogue.put_line(io::format_text("Uplds: %d, Dnlds: %d", record.uploads, record.downloads));
    dialogue.put_line(io::format_text("Old Access Level:  %d", record.level));

    CallerEdit edit;
    std::int32_t level = dialogue.ask_number("New Access Level:  ", kSysopLevel);
    // The connection is tested before the number is used, since a 0 would lead on to the deletion
    // question.
    if (!dialogue.connected() || level < 0) return edit;
    if (level == 0) {
        if (!editor.sysop_at_console || editor.level < kSysopLevel) {
            dialogue.put_line("Caller Must be SYSOP and in LOCAL Mode to Delete User. Abort.");
            return edit;
        }
        // The flag brings a warning but does not block the deletion; the answer to the next
        // question decides.
        if (record.keep != 0) dialogue.put_line("WARNING! This caller has been flagged as NOT to be deleted!");
        edit.remove = dialogue.ask_yes_no("Delete User (y/N)? ") == 'Y';
        return edit;
    }
    // For example, a level-9 editor may move a level-5 caller to 3, but not to 4, and may not
    // touch a record that is itself at level 9. From kSysopLevel up neither limit applies.
    bool allowed = editor.level >= kSysopLevel ||
                   (editor.level == kAssistantSysopLevel && record.level < kAssistantSysopLevel &&
                    level <= kHighestAssistantChoice);
    // Choosing the level the caller already has leaves the edit empty, so the file is not written.
    // A choice that is not allowed ends the same way, without a message.
    if (allowed && level != record.level) edit.level = level;
    return edit;
}

bool save_caller_change(Node& node, io::CallerDialogue& dialogue, std::int32_t number, std::string_view name,
                        const std::function<void(UserRecord&)>& change) {
    // Zero or a negative number is turned into an open error here, before it can become a negative
    // file offset.
    auto file = number > 0 ? open_user_file(node, platform::Share::DenyAll) : fail(2);
    if (!file) {
        dialogue.put_line("File not Found or in use-Abort");
        return false;
    }
    auto record = read_record(*file, number);
    // The lookup was made without the lock, so the slot may have been given to someone else since.
    // The name is compared under deny-all, and nothing can slip in between this test and the
    // write.
    if (!record || record->name.text() != name) {
        dialogue.put_line("Caller Record Changed by Another Node-Abort");
        return false;
    }
    change(*record);
    auto bytes = record->encode();
    // The read moved the file position past the record, so a second seek is needed. The close is
    // part of the test because an error reported there also means that the change cannot be
    // counted as stored.
    bool written = file->seek(record_offset(number), platform::Origin::Begin) && file->write(bytes) &&
                   file->close() == 0;
    if (!written) {
        dialogue.put_line("File not Found or in use-Abort");
        return false;
    }
    // Runs after the write has succeeded, so the copy in memory does not get ahead of the file.
    follow_in_this_call(node, number, change);
    return true;
}

// Removal takes precedence over a level in the same edit. The messages are purged by name without
// confirming each one, since the deletion of the caller was already confirmed. An edit with
// neither part returns false without opening the file.
bool apply_caller_edit(Node& node, io::CallerDialogue& dialogue, std::int32_t number, const UserRecord& record,
                       const CallerEdit& edit) {
    std::string name = record.name.text();
    if (edit.remove) {
        dialogue.put_line("Deleting User's Messages");
        messages::purge_caller_messages(node, name, messages::kPurgeFrom | messages::kPurgeTo, nullptr,
                                        messages::tell_locked_sections(dialogue));
        // The slot is overwritten in place with a default record, so the records behind it keep
        // their numbers.
        return save_caller_change(node, dialogue, number, name, [](UserRecord& stored) { stored = UserRecord{}; });
    }
    if (!edit.level) return false;
    auto level = static_cast<std::uint8_t>(*edit.level);
    return save_caller_change(node, dialogue, number, name, [level](UserRecord& stored) { stored.level = level; });
}

void change_access_levels(Node& node, io::CallerDialogue& dialogue) {
    while (dialogue.connected()) {
        std::optional<std::int32_t> found = ask_caller(node, dialogue, "User Name (Depress [Enter] to Quit)? ");
        if (!found) return;
        std::int32_t number = *found;
        if (number == 0) continue;
        // Copied out, so that the edit does not depend on node.user.found staying unchanged during
        // the dialogue.
        UserRecord record = node.user.found;
        (void)apply_caller_edit(node, dialogue, number, record, edit_caller(dialogue, record, editor_rights(node)));
    }
}

void update_new_callers(Node& node, io::CallerDialogue& dialogue) {
    const std::string_view searching = "Searching for Callers with Access Level 1...";
    // Opened and closed once as a trial: if the user file cannot be had, the search ends before
    // anything is announced.
    auto first = open_user_file(node, platform::Share::DenyNone);
    if (!first) return;
    (void)first->close();
    dialogue.put_line("Caller File is NOT LOCKED...");
    dialogue.put_line(searching);
    dialogue.start_listing();
    for (std::int32_t number = 1; dialogue.connected() && !dialogue.output_stopped(); ++number) {
        // Held only for the read, so that the change can take the file deny-all.
        auto file = open_user_file(node, platform::Share::DenyNone);
        auto record = file ? read_record(*file, number) : std::nullopt;
        if (file) (void)file->close();
        if (!record) break;
        if (record->is_free() || record->level != kNewCallerLevel) continue;
        (void)apply_caller_edit(node, dialogue, number, *record, edit_caller(dialogue, *record, editor_rights(node)));
        dialogue.put_line(searching);
    }
    dialogue.put_line("No More Callers Found");
}

void join_conference_for_caller(Node& node, io::CallerDialogue& dialogue) {
    while (dialogue.connected()) {
        std::optional<std::int32_t> found = ask_caller(node, dialogue, "User Name? ");
        if (!found) return;
        std::int32_t number = *found;
        if (number == 0) continue;
        std::string name = node.user.found.name.text();
        std::int32_t conference = dialogue.ask_number("Which Conference? ", node.config.conference_count);
        std::int32_t add = dialogue.ask_number("Enter '1' to add caller, '0' to delete: ", 1);
        // The configured count limits the question, while this test keeps the number within what a
        // record can hold. Answering 0 goes back to the name prompt without a write.
        if (conference < 1 || conference > UserRecord::kConferences) continue;
        (void)save_caller_change(node, dialogue, number, name, [conference, add](UserRecord& stored) {
            stored.set_member(conference, add == 1);
        });
    }
}

}  // namespace zq::sysop
