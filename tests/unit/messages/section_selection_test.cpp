/*
 * Checks how a caller gets to a mail section: which sections are refused or listed, how the list
 * is laid out, and what the prompt says and does after each answer. One made-up board with
 * ordinary, hidden, level-bound and conference sections serves the tests. SelectSection runs
 * select_section against scripted answers and keeps the transcript, while share holds on section
 * files play another node. The last test covers the probe that looks at a section without creating
 * its file.
 */
#include "messages/section_selection.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "messages/new_mail_probe.h"
#include "messages/section_files.h"
#include "platform/host_settings.h"
#include "platform/share_file.h"
#include "scripted_dialogue.h"
#include "section_bytes.h"
#include "text_matchers.h"

namespace zq::messages {
namespace {


// The caller's answers at the section prompt; when they run out the caller has gone.
zq::testing::ScriptedDialogue caller_answering(std::initializer_list<std::string> answers) {
    zq::testing::ScriptedDialogue dialogue({answers.begin(), answers.end()});
    dialogue.hang_up_when_done();
    return dialogue;
}

// Ten ordinary sections and two conference sections (60 for conference 1, 61 for conference 2).
core::BbsConfig board(const std::filesystem::path& message_dir) {
    core::BbsConfig config;
    config.message_path = message_dir.string() + "/";
    config.mail_section_count = 10;
    // Every section starts out as unused, so what is not set below does not appear in a list.
    for (std::size_t i = 0; i < core::kMailSectionCount; ++i) {
        config.section_name[i] = "NONE";
        config.section_kind[i] = 'L';
    }
    const char* names[] = {"General", "", "NONE", "None", "Busy", "Hidden", "Members", "none", "Echo", "Net"};
    // Section numbers start at 1 but the arrays at 0, so names[5], "Hidden", belongs to section 6.
    for (int i = 0; i < 10; ++i) config.section_name[static_cast<std::size_t>(i)] = names[i];
    // A small letter as the kind hides a section from callers below level 9. Here that is section
    // 6, and further down section 10.
    config.section_kind[5] = 'l';
    config.section_kind[8] = 'E';
    config.section_kind[9] = 'n';
    // Section 7 asks for level 5, which is checked on opening and not when listing.
    config.section_min_level[6] = 5;
    config.section_name[59] = "Conference Sixty";
    config.section_name[60] = "NONE";
    config.section_min_level[59] = 0;
    // The index is the conference number less one, while the value is a section number counted
    // from 1.
    config.conference_mail_section[0] = 60;
    config.conference_mail_section[1] = 61;
    return config;
}

CallerAccess caller(int level, std::initializer_list<int> conferences = {}) {
    CallerAccess access;
    access.level = level;
    // Conferences are given from 1 and stored from bit 0, so conference 2 sets bit 1.
    for (int c : conferences) access.conferences.set(static_cast<std::size_t>(c - 1));
    return access;
}

TEST(SectionAccess, DeniedAndListedByLevelKindAndConference) {
    zq::testing::TempFolder dir;
    const core::BbsConfig config = board(dir.path());
    struct Case {
        int section;
        CallerAccess who;
        bool denied;
        bool listed;
    };
    // Denied and listed are separate answers: a section not in use is neither, and so are the
    // numbers 0 and 81 outside the range. For the sysop conference section 60 is not denied, yet
    // it stays off the list.
    const Case cases[] = {
        {1, caller(1), false, true},
        {2, caller(1), false, false},          // empty name: not in use
        {3, caller(10), false, false},         // "NONE"
        {4, caller(1), false, true},           // "None" is a name like any other
        {8, caller(1), false, false},          // "none"
        {6, caller(8), true, false},           // hidden kind "l"
        {6, caller(9), false, true},
        {10, caller(8), true, false},          // hidden kind "n"
        {7, caller(1), false, true},           // the access level is not looked at here
        {60, caller(5), true, false},          // a conference section for non-members
        {60, caller(5, {1}), false, true},
        {60, caller(5, {2}), true, false},     // member of another conference
        {60, caller(10), false, false},        // the sysop may open it but it is not listed
        {61, caller(5, {2}), false, true},     // listed for a member even though named "NONE"
        {0, caller(10), false, false},
        {81, caller(10), false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(section_denied(config, c.who, c.section), c.denied) << c.section << " level " << c.who.level;
        EXPECT_EQ(section_listed(config, c.who, c.section), c.listed) << c.section << " level " << c.who.level;
    }
    // The kind comes back as a capital, so callers of section_kind need not deal with the small
    // letter that hides a section.
    EXPECT_EQ(section_kind(config, 6), 'L');
    EXPECT_EQ(section_kind(config, 10), 'N');
}

TEST(ListSections, TwoToALineAndAnOddLastEntryWaitsForTheClosingLine) {
    zq::testing::TempFolder dir;
    const core::BbsConfig config = board(dir.path());
    const platform::HostSettings settings;
    const platform::DosPaths paths(settings);
    MessageBase base;
    // Level 5 leaves the hidden sections 6 and 10 out, and conference 2 brings in 61 but not 60.
    // That makes six entries: 1, 4, 5, 7, 9 and 61.
    const CallerAccess who = caller(5, {2});
    auto dialogue = caller_answering({});
    SectionChooser chooser{config, paths, who, base, dialogue};
    list_sections(chooser);
    EXPECT_EQ(dialogue.colour(), io::kColourMail);
    EXPECT_EQ(dialogue.transcript(),
              "\r\nMail Sections:\r\n"
              "01: General                          04: None                             \r\n"
              "05: Busy                             07: Members                          \r\n"
              "09: Echo                             61: NONE                             \r\n"
              "\r\n");
    EXPECT_EQ(dialogue.paged_lines(), 4);

    auto odd = caller_answering({});
    // Without the conference there are five entries, so section 9 stands alone and its line is
    // ended by the closing line break.
    const CallerAccess plain = caller(5);
    SectionChooser odd_chooser{config, paths, plain, base, odd};
    list_sections(odd_chooser);
    EXPECT_THAT(odd.transcript(), ::testing::HasSubstr("09: Echo                             \r\n"));
}

class SelectSection : public ::testing::Test {
protected:
    SelectSection() : config_(board(dir_.path())), paths_(settings_) {}

    // Runs a selection; returns whether a section is open, the dialogue in output_.
    bool select(std::initializer_list<std::string> answers, const CallerAccess& who,
                SelectionForm form = SelectionForm::Interactive, int direct_number = 0) {
        auto dialogue = caller_answering(answers);
        // The direct form takes its section from here. For the interactive form the default 0
        // means that no section is chosen beforehand.
        base_.set_section_number(direct_number);
        SectionChooser chooser{config_, paths_, who, base_, dialogue};
        const bool open = select_section(chooser, form);
        // Copied out because the dialogue ends with this call and the tests look at the transcript
        // afterwards.
        output_ = dialogue.transcript();
        asked_ = 0;
        // Counts the prompts in the transcript, which shows whether a refusal asked again or ended
        // the command.
        for (auto at = output_.find(kSectionPrompt); at != std::string::npos; at = output_.find(kSectionPrompt, at + 1))
            ++asked_;
        if (asked_ > 0) {
            // The prompt must take numbers up to 80, also on this board with ten ordinary
            // sections. A run without a prompt has nothing to check.
            EXPECT_EQ(dialogue.largest_asked(), 80);
        }
        return open;
    }
    // Another node's hold on a section.
    platform::ShareFile hold(int section) {
        // Opens the section file with writing denied to others and creates it if needed. The hold
        // lasts as long as the returned object, so the caller has to keep it in a variable.
        auto held = platform::share_open(section_file_path(paths_, config_.message_path, section),
                                         {platform::Access::ReadWrite, platform::Share::DenyWrite,
                                          platform::Create::IfMissing});
        EXPECT_TRUE(held.ok());
        return std::move(*held);
    }

    // The order matters, as members are built in the order declared: config_ needs the path of
    // dir_, and paths_ needs settings_.
    zq::testing::TempFolder dir_;
    core::BbsConfig config_;
    const platform::HostSettings settings_;
    const platform::DosPaths paths_;
    MessageBase base_;
    std::string output_;
    int asked_ = 0;
};

// The section prompt and the caller's answer to it.
std::string asked(std::string_view answer) { return std::string(kSectionPrompt) + std::string(answer) + "\r\n"; }

TEST_F(SelectSection, OpensTheChosenSection) {
    EXPECT_TRUE(select({"1"}, caller(1)));
    EXPECT_EQ(output_, asked("1") + "Section 1: General\r\n");
    EXPECT_TRUE(base_.is_open());
    EXPECT_EQ(base_.section_number(), 1);
    // No message has been read yet, so the position is still 0 after the opening.
    EXPECT_EQ(base_.position(), 0);
    EXPECT_TRUE(std::filesystem::exists(dir_ / "SEC01"));
}

TEST_F(SelectSection, QuestionMarkListsAndAnEmptyAnswerAborts) {
    EXPECT_FALSE(select({"?", ""}, caller(1)));
    // The question mark shows the list and asks again, and the empty answer then ends the second
    // prompt.
    EXPECT_EQ(asked_, 2);
    EXPECT_THAT(output_, ::testing::HasSubstr("Mail Sections:"));
    EXPECT_EQ(base_.section_number(), 1);   // an aborted choice leaves section 1 current
}

TEST_F(SelectSection, RefusalsOfOrdinarySectionsEndTheCommand) {
    struct Case {
        const char* what;
        int section;
        CallerAccess who;
        std::string shown;
    };
    const Case cases[] = {
        {"level too low", 7, caller(4), "You're Access Level is too Low to Access that Mail Section\r\n"},
        {"not in use", 3, caller(10), ""},
        {"hidden", 6, caller(8), ""},
    };
    for (const Case& c : cases) {
        const std::string number = std::to_string(c.section);
        // The second answer would open section 1 if it were asked for. The transcript with a
        // single prompt shows that it is not.
        EXPECT_FALSE(select({number, "1"}, c.who)) << c.what;
        EXPECT_EQ(output_, asked(number) + c.shown) << c.what;
        EXPECT_FALSE(base_.is_open()) << c.what;
    }
    // The levels just above the refusals: 9 instead of 8 opens the hidden section, and 5 instead
    // of 4 meets the minimum of section 7.
    EXPECT_TRUE(select({"6"}, caller(9)));
    EXPECT_TRUE(select({"7"}, caller(5)));
}

TEST_F(SelectSection, ALockedOrdinarySectionEndsTheCommandALockedConferenceSectionAsksAgain) {
    platform::ShareFile five = hold(5);
    // Although the text invites another choice, the answer "1" is left unused and the selection
    // fails.
    EXPECT_FALSE(select({"5", "1"}, caller(1)));
    EXPECT_EQ(output_, asked("5") +
                           "Section 5 is Currently Locked by Another Caller\r\n"
                           "Please Select Another Section, or Depress [Enter] to Abort.\r\n");

    platform::ShareFile sixty = hold(60);
    // The same answers after a locked conference section lead to a second prompt, and section 1
    // opens.
    EXPECT_TRUE(select({"60", "1"}, caller(5, {1})));
    EXPECT_EQ(output_, asked("60") +
                           "Section 60 is Currently Locked by Another Caller\r\n"
                           "Please Select Another Section, or Depress [Enter] to Abort.\r\n" +
                           asked("1") + "Section 1: General\r\n");

    // A conference section refused without a word asks again too.
    EXPECT_FALSE(select({"60", ""}, caller(5)));
    EXPECT_EQ(asked_, 2);
}

TEST_F(SelectSection, TheSysopOpensConferenceSectionsWithoutBeingAMember) {
    EXPECT_TRUE(select({"60"}, caller(10)));
    EXPECT_EQ(output_, asked("60") + "Section 60: Conference Sixty\r\n");
}

TEST_F(SelectSection, AnotherFailureIsReportedOnlyToTheInteractiveCaller) {
    // The folder does not exist, so the section file can be neither opened nor created, which is a
    // failure other than a lock.
    config_.message_path = (dir_ / "missing").string() + "/";
    EXPECT_FALSE(select({"1"}, caller(1)));
    EXPECT_EQ(output_, asked("1") + "Unable to Access that Section\r\n"
                                    "Please Select Another Section, or Depress [Enter] to Abort.\r\n");
    EXPECT_FALSE(select({}, caller(1), SelectionForm::Direct, 1));
    EXPECT_EQ(output_, "");
}

TEST_F(SelectSection, TheDirectFormOpensTheCurrentNumber) {
    EXPECT_TRUE(select({}, caller(1), SelectionForm::Direct, 9));
    EXPECT_EQ(output_, "");
    EXPECT_EQ(base_.section_number(), 9);

    // The direct form has its own wording for a low level, and it leaves out the invitation to
    // choose another section.
    EXPECT_FALSE(select({}, caller(4), SelectionForm::Direct, 7));
    EXPECT_EQ(output_, "Access Level too Low for Section 7\r\n");

    platform::ShareFile five = hold(5);
    EXPECT_FALSE(select({}, caller(1), SelectionForm::Direct, 5));
    EXPECT_EQ(output_, "Section 5 is Currently Locked by Another Caller\r\n");

    // Numbers outside 1 to 80 are refused without a prompt, even for the sysop.
    EXPECT_FALSE(select({}, caller(10), SelectionForm::Direct, 81));
    EXPECT_FALSE(select({}, caller(10), SelectionForm::Direct, 0));
    EXPECT_EQ(asked_, 0);
}

TEST_F(SelectSection, ACallerWhoHasGoneEndsThePrompt) {
    // There are no answers at all, so the caller is gone at the first prompt. The loop has to
    // notice this, or it would go on asking.
    EXPECT_FALSE(select({}, caller(1)));
    EXPECT_EQ(asked_, 1);
    EXPECT_FALSE(base_.is_open());
}

TEST(NewMailProbe, SkipsHeldSectionsAndCreatesNoFiles) {
    zq::testing::TempFolder dir;
    const core::BbsConfig config = board(dir.path());
    const platform::HostSettings settings;
    const platform::DosPaths paths(settings);

    // The probe must not create the file, unlike opening a section, or looking for new mail would
    // leave empty sections behind.
    EXPECT_EQ(probe_section(config, paths, 1), Probe::Missing);
    EXPECT_FALSE(std::filesystem::exists(dir / "SEC01"));
    // An empty file without even its counters still counts as free, as the probe reports on the
    // hold and not on the contents.
    zq::testing::write_bytes(dir / "SEC01", {});
    EXPECT_EQ(probe_section(config, paths, 1), Probe::Free);

    // Unused by name are 2, 3, 8 and 61, and 0 and 81 are out of range. None of them may touch the
    // disk.
    for (int unused : {2, 3, 8, 61, 0, 81}) {
        EXPECT_EQ(probe_section(config, paths, unused), Probe::NotInUse) << unused;
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "SEC02"));
    EXPECT_FALSE(std::filesystem::exists(dir / "SEC03"));
    EXPECT_FALSE(std::filesystem::exists(dir / "SEC61"));

    MessageBase node;
    ASSERT_EQ(node.open_section(dir / "SEC01", 1), 0);
    // Held lasts just as long as the node has the section open; after close_section the same probe
    // finds it free again.
    EXPECT_EQ(probe_section(config, paths, 1), Probe::Held);
    node.close_section();
    EXPECT_EQ(probe_section(config, paths, 1), Probe::Free);
}

}  // namespace
}  // namespace zq::messages
