#pragma once
// The sysop's changes to other callers' records: the access level (C, and U for new callers),
// deletion with the caller's messages, and conference membership (J).
//
// Contract:
// - edit_caller only talks: it shows a record and says what the editor chose. Nothing is written.
// - A level-9 editor may set records below level 9 to levels 1-3 and nothing else; a level-10
//   editor any level 1-10; only the sysop at the console may delete.
// - Every change is written by save_caller_change: the user file held deny-all, the record read
//   again and checked to be the same caller, the one change applied to it, written back. So a
//   change never undoes what another node wrote to the record meanwhile.
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "formats/user_record.h"
#include "io/caller_dialogue.h"

namespace zq {
struct Node;
}

namespace zq::sysop {

struct EditorRights {
    int level = 0;                // the editor's access level
    bool sysop_at_console = false;   // the sysop by name, in a local call
};
EditorRights editor_rights(const Node& node);

struct CallerEdit {
    std::optional<int> level;   // the new level, when it differs from the old one
    bool remove = false;        // the record is to be deleted (confirmed)
};

CallerEdit edit_caller(io::CallerDialogue& dialogue, const formats::UserRecord& record, const EditorRights& editor);

// Writes change into record number (from 1), which must still carry name. False, with the reason
// told, when the file could not be had or the record is no longer that caller's.
bool save_caller_change(Node& node, io::CallerDialogue& dialogue, std::int32_t number, std::string_view name,
                        const std::function<void(formats::UserRecord&)>& change);

// Carries out an edit of record number: the new level, or the deletion of the caller's messages
// and record. True when something was written.
bool apply_caller_edit(Node& node, io::CallerDialogue& dialogue, std::int32_t number,
                       const formats::UserRecord& record, const CallerEdit& edit);

// C, U and J.
void change_access_levels(Node& node, io::CallerDialogue& dialogue);
void update_new_callers(Node& node, io::CallerDialogue& dialogue);
void join_conference_for_caller(Node& node, io::CallerDialogue& dialogue);

}  // namespace zq::sysop
