/*
 * Checks that repacking a section drops deleted, purged and unreachable data while the kept
 * messages stay readable and keep their numbers. The first tests call repack_section on files
 * built byte by byte and read the result back through MessageBase, following the chain from offset
 * 8 to the end of the file. The later ones start the zqrepack program in a child process and
 * compare its exit status and output. Holds by another node, leftover temporaries, file mode and
 * ownership are covered too.
 */
#include "messages/section_repack.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "messages/message_base.h"
#include "node/config_defaults.h"
#include "platform/clock.h"
#include "platform/share_file.h"
#include "section_bytes.h"
#include "text_matchers.h"

namespace zq::messages {
namespace {

using testing::Bytes;
using testing::get32;
using testing::RawMessage;
using testing::SectionBytes;

// What read_section gathers: numbers and texts in chain order, and the two counters from the start
// of the file.
struct Seen {
    std::vector<std::int32_t> numbers;
    std::vector<std::string> texts;
    std::int32_t highest = 0;
    std::int32_t count = 0;
};

// Everything a node sees in the file, checking the chain on the way.
Seen read_section(const std::filesystem::path& file) {
    Seen seen;
    MessageBase base;
    EXPECT_EQ(base.open_section(file, 1), 0);
    // The chain must run out exactly at the end of the file. Any other end means broken links or
    // bytes left over.
    EXPECT_EQ(base.chain().end, ChainEnd::EndOfFile);
    seen.highest = base.highest_number();
    seen.count = base.message_count();
    // The first message has 0 as its previous offset, and it starts at 8, right behind the two
    // 4-byte counters.
    std::int64_t previous = 0;
    std::int64_t expected_offset = 8;
    while (base.next_message(ReadText::Yes)) {
        EXPECT_EQ(base.position(), expected_offset);
        EXPECT_EQ(base.current().previous_offset, previous);
        previous = base.position();
        expected_offset = base.current().next_offset;
        // Header and text must lie end to end: the next offset is this position plus 256 plus the
        // text length, with no gap in between.
        EXPECT_EQ(expected_offset, base.position() + 256 + base.current().text_length);
        seen.numbers.push_back(base.current().number);
        seen.texts.emplace_back(base.text().text_view());
    }
    // After the last message the expected offset must be the file size. For a section without
    // messages that would be 8.
    EXPECT_EQ(expected_offset, static_cast<std::int64_t>(std::filesystem::file_size(file)));
    return seen;
}

// Seven messages; 2 and 7 deleted, with reserved bytes that must come through untouched.
Bytes seven_messages() {
    // Both counters say 7 although two messages are deleted, so a repack has to bring the count
    // down to 5 and leave the highest number alone.
    SectionBytes bytes(7, 7);
    for (int n = 1; n <= 7; ++n) {
        // Each text is 7 bytes long, for example "text 1" and a carriage return, so a message
        // takes 263 bytes and the file 8 + 7 * 263 = 1849.
        bytes.add(RawMessage{n, "text " + std::to_string(n) + "\r", n == 2 || n == 7, "WRITER", "ALL",
                             "subject " + std::to_string(n)});
    }
    Bytes raw = bytes.bytes();
    raw[8 + 242] = 0x77;   // a reserved byte of message 1
    return raw;
}

TEST(RepackSection, RemovesDeletedMessagesAndKeepsNumbers) {
    zq::testing::TempFolder dir;
    const auto file = dir / "SEC01";
    zq::testing::write_bytes(file, seven_messages());
    platform::VirtualClock clock;
    const RepackReport report = repack_section(file, RepackPolicy{}, clock);
    EXPECT_EQ(report.outcome, RepackOutcome::Repacked);
    // Of the seven messages 2 and 7 go, which leaves five. The default policy purges nothing.
    EXPECT_EQ(report.kept, 5u);
    EXPECT_EQ(report.deleted_removed, 2u);
    EXPECT_EQ(report.purged, 0u);

    const Seen seen = read_section(file);
    EXPECT_EQ(seen.numbers, (std::vector<std::int32_t>{1, 3, 4, 5, 6}));
    EXPECT_EQ(seen.texts[1], "text 3\r");
    EXPECT_EQ(seen.highest, 7);   // the deleted last number is never given out again
    EXPECT_EQ(seen.count, 5);
    // Message 1 stays first, so its reserved byte is still at the same place in the new file.
    EXPECT_EQ(zq::testing::read_bytes(file)[8 + 242], 0x77);

    // The largest number left is 6, but a new message gets 8, because numbering goes on from the
    // stored highest number and not from the messages present.
    MessageBase base;
    ASSERT_EQ(base.open_section(file, 1), 0);
    ASSERT_TRUE(base.append_message().ok());
    EXPECT_EQ(*base.finish_append(nullptr), 8);
}

TEST(RepackSection, PurgesToTheNewestMessagesOnlyWhenAsked) {
    struct Case {
        RepackPolicy policy;
        std::vector<std::int32_t> kept;
        std::size_t purged;
    };
    // Purging counts what is left once the deleted messages are out: level 3 keeps the last three
    // of 1, 3, 4, 5 and 6, so 1 and 3 are purged. The deleted 2 and 7 are not part of that count.
    // Level 10 is more than the five left, so nothing is purged.
    const Case cases[] = {
        {{true, 3, 0}, {4, 5, 6}, 2},
        {{true, 10, 0}, {1, 3, 4, 5, 6}, 0},
        {{true, 0, 0}, {1, 3, 4, 5, 6}, 0},     // no level: no limit
        {{false, 3, 0}, {1, 3, 4, 5, 6}, 0},    // a level without purging is not used
    };
    for (const Case& c : cases) {
        zq::testing::TempFolder dir;
        const auto file = dir / "SEC01";
        zq::testing::write_bytes(file, seven_messages());
        platform::VirtualClock clock;
        const RepackReport report = repack_section(file, c.policy, clock);
        // Also the cases that purge nothing are repacked, since the two deleted messages have to
        // go.
        EXPECT_EQ(report.outcome, RepackOutcome::Repacked);
        EXPECT_EQ(report.purged, c.purged);
        const Seen seen = read_section(file);
        EXPECT_EQ(seen.numbers, c.kept);
        EXPECT_EQ(seen.highest, 7);
    }
}

TEST(RepackSection, DropsWhatTheChainDoesNotReachAndLeavesSoundFilesAlone) {
    zq::testing::TempFolder dir;
    const auto file = dir / "SEC01";
    Bytes torn = SectionBytes(2, 2).add({1, "one"}).add({2, "two"}).bytes();
    // The second message ends at 8 + 259 + 259 = 526, and the 90 bytes behind it are too few even
    // for a header. No message is deleted, so these bytes alone cause the repack.
    torn.resize(torn.size() + 90, 0x41);
    zq::testing::write_bytes(file, torn);
    platform::VirtualClock clock;
    RepackReport report = repack_section(file, RepackPolicy{}, clock);
    EXPECT_EQ(report.outcome, RepackOutcome::Repacked);
    // read_section also checks that the chain now ends at the file size, so the extra bytes must
    // be gone.
    EXPECT_EQ(read_section(file).numbers, (std::vector<std::int32_t>{1, 2}));

    // Now sound: a second run changes nothing, not even the file's identity.
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    report = repack_section(file, RepackPolicy{}, clock);
    EXPECT_EQ(report.outcome, RepackOutcome::Unchanged);
    EXPECT_EQ(report.kept, 2u);
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    // The inode number would differ if a new file had taken the place of the old one, even with
    // the same contents.
    EXPECT_EQ(before.st_ino, after.st_ino);

    EXPECT_EQ(repack_section(dir / "SEC02", RepackPolicy{}, clock).outcome, RepackOutcome::Missing);
}

TEST(RepackSection, ASectionANodeHoldsIsWaitedForThenLeftAlone) {
    zq::testing::TempFolder dir;
    const auto file = dir / "SEC01";
    const Bytes original = seven_messages();
    zq::testing::write_bytes(file, original);
    MessageBase node;
    // The open section is the hold, so node must stay alive and open until the repack has
    // returned.
    ASSERT_EQ(node.open_section(file, 1), 0);

    platform::VirtualClock clock;
    // The wait is measured on the clock that is handed to the repack, so it is read before and
    // after. The run may give up only after the 5000 ms of the policy.
    const std::int64_t start = clock.monotonic_ms();
    RepackPolicy policy;
    policy.lock_wait_ms = 5000;
    const RepackReport report = repack_section(file, policy, clock);
    EXPECT_EQ(report.outcome, RepackOutcome::Held);
    EXPECT_GE(clock.monotonic_ms() - start, 5000);
    EXPECT_EQ(zq::testing::read_bytes(file), original);
    // No temporary is left behind either.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);
}

// A run killed mid-copy leaves its temporary; the next run that holds the section removes it, and
// only its own section's. The repacked file keeps who owns it and who may read it.
TEST(RepackSection, StaleTemporariesGoAndTheNewFileKeepsModeOwnerAndGroup) {
    zq::testing::TempFolder dir;
    const auto file = dir / "SEC01";
    zq::testing::write_bytes(file, seven_messages());
    // As root the owner can be anyone; otherwise only the mode is ours to choose.
    const uid_t owner = ::geteuid() == 0 ? 1234 : ::geteuid();
    // Without root rights these are the ids the process already has, so the chown below is
    // allowed.
    const gid_t group = ::geteuid() == 0 ? 5678 : ::getegid();
    ASSERT_EQ(::chown(file.c_str(), owner, group), 0);
    // Others may read but the group may not, a mode that a newly created file would hardly get by
    // chance.
    ASSERT_EQ(::chmod(file.c_str(), 0604), 0);
    // The names that must go: a dot, the section's file name, 16 hex digits and .tmp.
    const std::vector<std::string> stale = {".SEC01.0123456789abcdef.tmp", ".SEC01.fedcba9876543210.tmp"};
    // Each of these misses the pattern in one point: another section, no hex digits, no leading
    // dot. Removing one would mean deleting a file that does not belong to this section's repack.
    const std::vector<std::string> others = {".SEC02.0123456789abcdef.tmp", ".SEC01.keep.tmp", "SEC01.0123456789abcdef.tmp"};
    for (const auto& name : stale) zq::testing::write_bytes(dir / name, Bytes(300, 0x41));
    for (const auto& name : others) zq::testing::write_bytes(dir / name, Bytes(3, 0x41));

    platform::VirtualClock clock;
    EXPECT_EQ(repack_section(file, RepackPolicy{}, clock).outcome, RepackOutcome::Repacked);
    for (const auto& name : stale) EXPECT_FALSE(std::filesystem::exists(dir / name)) << name;
    for (const auto& name : others) EXPECT_TRUE(std::filesystem::exists(dir / name)) << name;
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, 0604u);
    EXPECT_EQ(after.st_uid, owner);
    EXPECT_EQ(after.st_gid, group);

    // A section with nothing to do is cleaned as well.
    zq::testing::write_bytes(dir / stale[0], Bytes(300, 0x41));
    EXPECT_EQ(repack_section(file, RepackPolicy{}, clock).outcome, RepackOutcome::Unchanged);
    EXPECT_FALSE(std::filesystem::exists(dir / stale[0]));
}

// The program, as the node starts it.
struct ProgramRun {
    // Stays -1 if the pipe cannot be made, and is also -1 when the program ended by a signal and
    // so has no exit status.
    int status = -1;
    std::string output;
};

// Starts the program with directory as its working directory and gathers standard output and error
// through one pipe. The parent has to close its own copy of the write end, or its read would not
// see the end of the output.
ProgramRun run_repack(const std::vector<std::string>& arguments, const std::filesystem::path& directory) {
    const std::string program = std::string(ZQ_BIN_DIR) + "/zqrepack";
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipe_fds[1], 1);
        ::dup2(pipe_fds[1], 2);
        ::close(pipe_fds[0]);
        // Relative names such as the configuration file are looked up from here. Status 127 tells
        // a failed start from the program's own results.
        if (::chdir(directory.c_str()) != 0) ::_exit(127);
        // execv wants an array of non-const pointers with a null at its end. The strings belong to
        // program and arguments, which outlive the call.
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(pipe_fds[1]);
    ProgramRun run;
    char buffer[4096];
    // Everything is read before waitpid. In the other order a program with more output than the
    // pipe holds would block, and both sides would wait for each other.
    ssize_t n;
    while ((n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0) run.output.append(buffer, static_cast<std::size_t>(n));
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// A board in directory whose message directory is MSGS under it, with three sections.
void write_board(const std::filesystem::path& directory) {
    // Starts from the defaults and changes two lines, so the tests depend on no other setting.
    std::vector<std::string> lines = core::default_configuration_lines();
    lines[496] = "MSGS\\";   // line 497: message_path, relative to the start directory
    lines[39] = "3";          // line 40: mail_section_count
    const std::string text = core::join_configuration_lines(lines);
    zq::testing::write_bytes(directory / "ZQ-BBS.CFG", Bytes(text.begin(), text.end()));
    std::filesystem::create_directory(directory / "MSGS");
}

TEST(RepackProgram, RepacksEverySectionAndLeavesAHeldOneUntouched) {
    zq::testing::TempFolder dir;
    write_board(dir.path());
    const auto msgs = dir / "MSGS";
    zq::testing::write_bytes(msgs / "SEC01", seven_messages());
    zq::testing::write_bytes(msgs / "SEC02", seven_messages());
    zq::testing::write_bytes(msgs / "SEC03", seven_messages());
    const Bytes original = zq::testing::read_bytes(msgs / "SEC03");

    // Section 3 is held by a node in another process for the whole run.
    int ready[2];
    // Two pipes, one for each direction: the child says over ready that it has the section, and
    // waits on release until it may end.
    int release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t node = ::fork();
    if (node == 0) {
        MessageBase base;
        const bool opened = base.open_section(msgs / "SEC03", 3) == 0;
        // The byte tells whether the open worked, so the test stops here if the section is not
        // really held.
        char byte = opened ? 1 : 0;
        (void)!::write(ready[1], &byte, 1);
        (void)!::read(release[0], &byte, 1);
        ::_exit(0);
    }
    char byte = 0;
    // Blocks until the child has reported. Without this the program could reach section 3 before
    // it is held.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 1);

    // The configuration name and two options are in small letters while the file is ZQ-BBS.CFG, so
    // case must not matter. The child is released only after the program has ended.
    const ProgramRun run = run_repack({"zq-bbs.cfg", "-p3", "-a", "-W1"}, dir.path());
    (void)!::write(release[1], &byte, 1);
    ::waitpid(node, nullptr, 0);

    // One section left undone is enough for status 1, although the other two were repacked.
    EXPECT_EQ(run.status, 1) << run.output;
    // Three messages of 263 bytes and the 8 bytes of counters make 797. The deleted 2 and 7 and
    // the purged 1 and 3 are counted apart.
    EXPECT_EQ(run.output,
              "Section 01: 3 kept, 2 deleted removed, 2 purged (1849 -> 797 bytes)\n"
              "Section 02: 3 kept, 2 deleted removed, 2 purged (1849 -> 797 bytes)\n"
              "Section 03: in use by a node, not repacked\n");
    for (const char* name : {"SEC01", "SEC02"}) {
        const Seen seen = read_section(msgs / name);
        EXPECT_EQ(seen.numbers, (std::vector<std::int32_t>{4, 5, 6})) << name;
        EXPECT_EQ(seen.highest, 7) << name;
        EXPECT_EQ(seen.count, 3) << name;
    }
    EXPECT_EQ(zq::testing::read_bytes(msgs / "SEC03"), original);

    // With the node gone the same run repacks section 3 as well, deleting only.
    const ProgramRun again = run_repack({"-D", "ZQ-BBS.CFG"}, dir.path());
    EXPECT_EQ(again.status, 0) << again.output;
    // Section 3 keeps all five undeleted messages, as nothing is purged: 8 + 5 * 263 = 1323 bytes.
    // The others have nothing left to remove.
    EXPECT_EQ(again.output,
              "Section 01: 3 kept, nothing to remove\n"
              "Section 02: 3 kept, nothing to remove\n"
              "Section 03: 5 kept, 2 deleted removed, 0 purged (1849 -> 1323 bytes)\n");
}

TEST(RepackProgram, BadArgumentsAreNamedBeforeTheUsage) {
    zq::testing::TempFolder dir;
    write_board(dir.path());
    struct Case {
        std::vector<std::string> arguments;
        std::string reason;
    };
    // The first row lacks both the file and the option, and the file is what is named. A bare -W
    // is refused as well, since it needs a number.
    for (const Case& c : {
             Case{{}, "No configuration file given"},
             Case{{"ZQ-BBS.CFG"}, "No repack option given (-D or -A)"},
             Case{{"ZQ-BBS.CFG", "-N"}, "Unknown option -N"},
             Case{{"ZQ-BBS.CFG", "-Dx"}, "Unknown option -Dx"},
             Case{{"ZQ-BBS.CFG", "-D", "-A"}, "Both -D and -A given"},
             Case{{"ZQ-BBS.CFG", "-D", "-Pmany"}, "Bad purge level -Pmany"},
             Case{{"ZQ-BBS.CFG", "-D", "-W"}, "Bad wait -W"},
             Case{{"-D"}, "No configuration file given"},
             Case{{"ZQ-BBS.CFG", "OTHER.CFG", "-D"}, "A second configuration file OTHER.CFG"},
         }) {
        const ProgramRun run = run_repack(c.arguments, dir.path());
        // Status 2 stands for a call that could not be carried out, as against 1 for trouble with
        // a section or the message folder.
        EXPECT_EQ(run.status, 2);
        // rfind with position 0 matches only at the very start, so nothing may be printed ahead of
        // the reason.
        EXPECT_EQ(run.output.rfind("zqrepack: " + c.reason + "\nUsage: zqrepack CONFIG -D|-A [-Pn] [-Wn]\n", 0), 0u)
            << run.output;
        EXPECT_THAT(run.output, ::testing::HasSubstr("-D    remove deleted messages"));
    }
    const ProgramRun missing = run_repack({"NOSUCH.CFG", "-D"}, dir.path());
    // A well-formed call with a file that does not exist also gives 2, and the output has to name
    // the file.
    EXPECT_EQ(missing.status, 2);
    EXPECT_THAT(missing.output, ::testing::HasSubstr("NOSUCH.CFG")) << missing.output;
}

// A board without a section file says so, and where it looked; a message folder that is not
// there at all is a failure.
TEST(RepackProgram, NoSectionsIsSaid) {
    zq::testing::TempFolder dir;
    write_board(dir.path());
    // The output shows the path as configured, with its DOS separator, and then the real folder it
    // was resolved to.
    const std::string folder = (dir / "MSGS").string();
    ProgramRun run = run_repack({"ZQ-BBS.CFG", "-D"}, dir.path());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "No sections found in MSGS\\ (" + folder + ")\n");

    // This works because the folder is empty: remove does not delete a folder with files in it, so
    // the first run must have created none.
    std::filesystem::remove(dir / "MSGS");
    run = run_repack({"ZQ-BBS.CFG", "-D"}, dir.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, "No sections found in MSGS\\ (" + folder + ": no such folder)\n");
}

}  // namespace
}  // namespace zq::messages
