#pragma once
// Deleting the messages of one caller across every mail section: the sysop's purge of messages
// from or to a caller, and the clean-up when a caller is deleted.
//
// Contract:
// - Every section file that exists (1 to 80) is walked from its first message; each message
//   whose writer or addressee (as chosen) is the name, ignoring case and trailing blanks, and
//   that is not deleted already is offered to the decision and, on Delete, marked deleted.
// - A section another node holds is not waited for: it is told and counted as skipped, so the
//   sysop knows to purge again later.
// - Quit ends the walk at once; DeleteAll deletes this and every later match without asking.
#include <functional>
#include <string_view>

#include "formats/message_header.h"
#include "io/caller_dialogue.h"

namespace zq {
struct Node;
}

namespace zq::messages {

enum PurgeSide : unsigned { kPurgeFrom = 1, kPurgeTo = 2 };

enum class PurgeDecision { Delete, Keep, DeleteAll, Quit };

// Asked for each matching message, with its section number; nullptr deletes every match.
using PurgeQuestion = std::function<PurgeDecision(const formats::MessageHeader& header, int section)>;
// Told about a section that could not be opened.
using PurgeNotice = std::function<void(int section, int dos_error)>;

// Tells the caller "Section %d is Currently Locked by Another Caller".
PurgeNotice tell_locked_sections(io::CallerDialogue& dialogue);

struct PurgeResult {
    int deleted = 0;
    int sections_skipped = 0;
};

PurgeResult purge_caller_messages(Node& node, std::string_view name, unsigned sides, const PurgeQuestion& question,
                                  const PurgeNotice& notice);

}  // namespace zq::messages
