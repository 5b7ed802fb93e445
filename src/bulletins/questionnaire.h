#pragma once
// Questionnaires: QUESTION in the text folder is their menu, QUEST<x> (x = A to Z) questionnaire
// x: free text in which each "~" ends a question (the first 8499 bytes are used). The answers go
// newest first into ANSWERS<x>.BBS of the board's folder, which the sysop reads:
//     CR LF "Caller: " name (30, blank-padded) 9 blanks "Time: " date (24) CR LF
//     "Qstn 1: " answer CR LF, "Qstn 2: " answer CR LF, ...
// written through ANSWERS<x>.TMP as bulletins/newest_first.h describes. A questionnaire may ask
// as many questions as its text holds "~".
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/caller_dialogue.h"

namespace zq {
struct Node;
}

namespace zq::bulletins {

inline constexpr std::size_t kQuestionnaireLimit = 8499;

// The questionnaire letter a key stands for (a-z taken as A-Z); nullopt for anything else, so
// no other character can become part of a file name.
std::optional<char> questionnaire_letter(char key);

// One filled-in questionnaire as it is stored.
std::string answers_entry(std::string_view caller_name, std::int64_t local_seconds,
                          const std::vector<std::string>& answers);

// The main menu's A: the menu, the choice, the questions, the confirmation and the save.
// 1 when nothing was chosen or the questionnaire or its answers file could not be opened, else 0.
int answer_questionnaire(Node& node, io::CallerDialogue& dialogue);
int answer_questionnaire(Node& node);

}  // namespace zq::bulletins
