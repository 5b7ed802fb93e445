/*
 * Checks the sharing rules, error numbers and file operations of share_open, ShareFile and
 * replace_file on real files in a temporary folder. HeldOpen forks a process that keeps one open
 * alive, so the test process can probe the same file with open_error and compare the DOS error it
 * gets. Bodies that change the user, a signal or a resource limit go through run_in_child, which
 * brings back only an exit status. The fixture supplies a new ten-byte file for each test, and
 * several sizes and offsets below depend on that length.
 */
#include "platform/share_file.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/dos_error.h"
#include "temp_folder.h"

namespace zq::platform {
namespace {

// The span points into the caller's text, so it must not outlive it. A temporary string passed
// inside a write call lives just long enough, until the end of that full expression.
std::span<const std::uint8_t> bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Gives 0 for a successful open, otherwise the DOS error. The file is a local, so a successful
// probe lets go of its hold on return and doesn't disturb the next open.
int open_error(const std::filesystem::path& path, OpenMode mode) {
    auto file = share_open(path, mode);
    return file ? 0 : file.error();
}

// umask can only be read by setting it, so the mask is 0 for a moment and then put back.
mode_t current_umask() {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// Masks off the file type and keeps the permission and special bits. A failed stat gives 0, which
// looks the same as a file with no permissions.
mode_t permissions_of(const std::filesystem::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

// Another node: a child process that opens the file in one mode and keeps it open until this
// object goes away. Create these before opening anything in the test process, or the child
// inherits (and holds) those opens too.
class HeldOpen {
public:
    // Returns only after the child has tried its open: the read on the ready pipe blocks until the
    // status byte arrives. Callers can therefore probe the file straight away, without sleeping or
    // retrying.
    HeldOpen(const std::filesystem::path& path, OpenMode mode) {
        int ready[2], release[2];
        if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(release, O_CLOEXEC) != 0) std::abort();
        std::fflush(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            // This local holds the open while the child blocks in the read below. The child closed
            // its own copy of the release pipe's write end first, as otherwise that read would not
            // see end of file.
            auto file = share_open(path, mode);
            // The error travels as one byte, 0 meaning that the open succeeded.
            unsigned char status = file ? 0 : static_cast<unsigned char>(file.error());
            (void)!::write(ready[1], &status, 1);
            char ignored;
            (void)!::read(release[0], &ignored, 1);   // returns at end of file: the parent let go
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        release_ = release[1];
        unsigned char status = 255;
        // If the child dies before answering, the read sees end of file, because the parent has
        // closed its own write end, and the status stays 255.
        if (::read(ready[0], &status, 1) != 1) status = 255;
        ::close(ready[0]);
        status_ = status;
    }
    ~HeldOpen() { release(); }
    HeldOpen(const HeldOpen&) = delete;
    HeldOpen& operator=(const HeldOpen&) = delete;

    int status() const { return status_; }
    // Closing the pipe ends the child's read, and waiting for its exit ensures that its open is
    // gone before this returns. A second call does nothing, so the destructor may follow an
    // explicit release.
    void release() {
        if (release_ < 0) return;
        ::close(release_);
        release_ = -1;
        int ignored;
        ::waitpid(pid_, &ignored, 0);
    }

private:
    pid_t pid_ = -1;
    // Write end of the release pipe; -1 once released.
    int release_ = -1;
    // 0 when the child's open succeeded, its DOS error when it was refused, 255 when no answer
    // came.
    int status_ = 255;
};

// Runs body in a child process (as an ordinary user when we are root, so that permissions apply)
// and returns its exit status: 0 when none of its expectations failed.
int run_in_child(const std::function<void()>& body, bool unprivileged = false) {
    // The child flushes its own copy of the stdio buffers, so output still pending here would be
    // printed twice.
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        // Root passes permission checks regardless of the mode bits, so the child gives up root
        // first. An ordinary user's child carries on as it is.
        if (unprivileged && ::geteuid() == 0) {
            constexpr uid_t kNobody = 65534;
            // The user id goes last: once it is dropped, the process may no longer change its
            // groups. Exit status 3 tells a failed switch from a failed expectation, which gives
            // 1.
            if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(3);
        }
        // Failures are recorded in the child's copy of the test state, so the parent learns of
        // them only through the exit status. A failed ASSERT leaves the body, not the child, and
        // still ends in status 1.
        body();
        std::fflush(nullptr);
        ::_exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Death by a signal becomes 128 plus its number, so a child killed by signal 9 gives 137 and
    // can't pass for success.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

constexpr OpenMode open_mode(Access access, Share share, Create create = Create::No) {
    return OpenMode{access, share, create};
}

const char* name_of(Access access) {
    return access == Access::Read ? "read" : access == Access::Write ? "write" : "read/write";
}

const char* name_of(Share share) {
    switch (share) {
    case Share::Compatibility: return "compatibility";
    case Share::DenyAll: return "deny-all";
    case Share::DenyWrite: return "deny-write";
    case Share::DenyRead: return "deny-read";
    case Share::DenyNone: return "deny-none";
    }
    return "?";
}

class ShareFileTest : public ::testing::Test {
protected:
    testing::TempFolder folder;
    // Must stay declared after folder: members are initialised in declaration order, and this one
    // writes into that folder.
    std::filesystem::path data = folder.write("USERS.BBS", "0123456789");
};

// The check works in both directions: the holder's share must allow the new access, and the new
// share must allow the access already held. A deny-write reader refuses a read/write attempt by
// the first rule; a deny-none reader refuses a write, deny-read attempt by the second. In the rows
// that try it, compatibility mode behaves like deny-none.
TEST_F(ShareFileTest, SharingRulesHoldBetweenProcesses) {
    struct Case {
        OpenMode holder;
        OpenMode attempt;
        int expected;
    };
    using enum Access;
    using enum Share;
    const Case cases[] = {
        {open_mode(Read, DenyWrite), open_mode(Read, DenyNone), 0},
        {open_mode(Read, DenyWrite), open_mode(Read, DenyWrite), 0},
        {open_mode(Read, DenyWrite), open_mode(Read, Compatibility), 0},
        {open_mode(Read, DenyWrite), open_mode(ReadWrite, DenyNone), kDosAccessDenied},
        {open_mode(Read, DenyWrite), open_mode(Write, DenyNone), kDosAccessDenied},
        {open_mode(Read, DenyWrite), open_mode(Read, DenyAll), kDosAccessDenied},
        {open_mode(ReadWrite, DenyAll), open_mode(Read, DenyNone), kDosAccessDenied},
        {open_mode(ReadWrite, DenyAll), open_mode(Write, DenyNone), kDosAccessDenied},
        {open_mode(ReadWrite, DenyAll), open_mode(Read, Compatibility), kDosAccessDenied},
        {open_mode(ReadWrite, DenyAll), open_mode(ReadWrite, DenyAll), kDosAccessDenied},
        {open_mode(Read, DenyAll), open_mode(Read, DenyNone), kDosAccessDenied},
        // A reader that shares freely lets a writer in that keeps other writers out.
        {open_mode(Read, DenyNone), open_mode(ReadWrite, DenyWrite), 0},
        {open_mode(Read, DenyNone), open_mode(ReadWrite, DenyNone), 0},
        {open_mode(Read, DenyNone), open_mode(Write, DenyRead), kDosAccessDenied},
        {open_mode(Read, DenyNone), open_mode(Read, DenyAll), kDosAccessDenied},
        // Denying write fails once anyone already writes.
        {open_mode(ReadWrite, DenyNone), open_mode(Read, DenyWrite), kDosAccessDenied},
        {open_mode(ReadWrite, DenyNone), open_mode(Read, DenyRead), kDosAccessDenied},
        {open_mode(ReadWrite, DenyNone), open_mode(Write, Compatibility), 0},
        {open_mode(Write, DenyRead), open_mode(Read, DenyNone), kDosAccessDenied},
        {open_mode(Write, DenyRead), open_mode(Write, DenyNone), 0},
        {open_mode(Write, DenyRead), open_mode(Write, DenyWrite), kDosAccessDenied},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(name_of(c.holder.access)) + " " + name_of(c.holder.share) + " held, " +
                     name_of(c.attempt.access) + " " + name_of(c.attempt.share) + " tried");
        // One holder per row: its destructor waits for the child at the end of the pass, so no
        // hold leaks into the next row.
        HeldOpen other(data, c.holder);
        // Without a successful holder, an expected 0 would prove nothing.
        ASSERT_EQ(other.status(), 0);
        EXPECT_EQ(open_error(data, c.attempt), c.expected);
    }
}

TEST_F(ShareFileTest, ClosingLetsTheNextOpenIn) {
    HeldOpen other(data, open_mode(Access::ReadWrite, Share::DenyAll));
    ASSERT_EQ(other.status(), 0);
    EXPECT_EQ(open_error(data, open_mode(Access::Read, Share::DenyNone)), kDosAccessDenied);
    other.release();
    EXPECT_EQ(open_error(data, open_mode(Access::ReadWrite, Share::DenyAll)), 0);

    // Two handles of one process are two opens, as they were under DOS; a moved handle keeps its hold.
    auto first = share_open(data, open_mode(Access::ReadWrite, Share::DenyAll));
    ASSERT_TRUE(first);
    ShareFile moved = std::move(*first);
    EXPECT_FALSE(first->is_open());
    // Refused although first is no longer open: the hold went along with the move and was not
    // dropped by it.
    EXPECT_EQ(open_error(data, open_mode(Access::Read, Share::DenyNone)), kDosAccessDenied);
    EXPECT_EQ(moved.close(), 0);
    // The close itself frees the file, as moved is still in scope here.
    EXPECT_EQ(open_error(data, open_mode(Access::Read, Share::DenyNone)), 0);
}

TEST_F(ShareFileTest, RacingExclusiveOpensNeverOverlap) {
    // Each racer holds the file exclusively, stamps it, and checks that nobody else stamped it meanwhile.
    auto racer = [&](char stamp) {
        int entered = 0;
        // Only successful opens count. A refused racer tries again at once, so the three keep
        // colliding until each has been in 500 times.
        while (entered < 500) {
            auto file = share_open(data, open_mode(Access::ReadWrite, Share::DenyAll));
            if (!file) {
                ASSERT_EQ(file.error(), kDosAccessDenied);
                continue;
            }
            ++entered;
            std::uint8_t seen[1] = {0};
            ASSERT_TRUE(file->read(seen));
            // The file reads '0' whenever nobody holds it, since each racer puts that back before
            // letting go. Any other value is the stamp of a racer still inside.
            EXPECT_EQ(seen[0], '0') << "entered while another held the file";
            ASSERT_TRUE(file->seek(0, Origin::Begin));
            ASSERT_TRUE(file->write(bytes(std::string(1, stamp))));
            // Repeated looks keep the hold longer and give an overlapping writer more chances to
            // show.
            for (int look = 0; look < 5; ++look) {
                ASSERT_TRUE(file->seek(0, Origin::Begin));
                ASSERT_TRUE(file->read(seen));
                EXPECT_EQ(seen[0], static_cast<std::uint8_t>(stamp)) << "another racer wrote meanwhile";
            }
            ASSERT_TRUE(file->seek(0, Origin::Begin));
            // Has to happen before the file goes out of scope at the end of this pass, or the next
            // racer finds a stamp and reports a false overlap.
            ASSERT_TRUE(file->write(bytes("0")));
        }
    };
    std::fflush(nullptr);
    std::vector<pid_t> racers;
    for (char stamp : {'A', 'B', 'C'}) {
        pid_t pid = ::fork();
        if (pid == 0) {
            racer(stamp);
            ::_exit(::testing::Test::HasFailure() ? 1 : 0);
        }
        racers.push_back(pid);
    }
    for (pid_t pid : racers) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        // A racer that crashed fails here too, since it has no normal exit status.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
}

TEST_F(ShareFileTest, TruncateWaitsForTheSharingCheck) {
    HeldOpen reader(data, open_mode(Access::Read, Share::DenyWrite));
    ASSERT_EQ(reader.status(), 0);
    // A refused open must leave the contents alone. Truncating as part of the system's open call
    // would empty the file before the conflict is found, which the next check would show.
    EXPECT_EQ(open_error(data, open_mode(Access::Write, Share::DenyNone, Create::Truncate)), kDosAccessDenied);
    EXPECT_EQ(testing::read_text(data), "0123456789");
    reader.release();
    auto file = share_open(data, open_mode(Access::Write, Share::DenyWrite, Create::Truncate));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->size().value(), 0);
}

TEST_F(ShareFileTest, PermissionRefusalsAreNotSharingConflicts) {
    int status = run_in_child(
        [] {
            // Created inside the child, after the change of user, so that the child owns the
            // folder and may change modes in it.
            testing::TempFolder own;
            std::filesystem::path locked = own.write("LOCKED.DAT", "x");
            ::chmod(locked.c_str(), 0);
            EXPECT_EQ(open_error(locked, open_mode(Access::Read, Share::DenyNone)), kDosNetworkAccessDenied);
            EXPECT_EQ(open_error(locked, open_mode(Access::ReadWrite, Share::DenyWrite)), kDosNetworkAccessDenied);
            std::filesystem::path closed_folder = own.path() / "CLOSED";
            std::filesystem::create_directory(closed_folder);
            ::chmod(closed_folder.c_str(), 0);
            // The file doesn't exist yet, so the refusal comes from the folder. Its mode is
            // restored afterwards so that the cleanup can read it again.
            EXPECT_EQ(open_error(closed_folder / "NEW.DAT", open_mode(Access::Write, Share::DenyNone, Create::IfMissing)),
                      kDosNetworkAccessDenied);
            ::chmod(closed_folder.c_str(), 0700);
        },
        true);
    EXPECT_EQ(status, 0);
}

TEST_F(ShareFileTest, WriteOnlyFilesStillShowTheirOpens) {
    int status = run_in_child(
        [] {
            testing::TempFolder own;
            std::filesystem::path log = own.write("CALLER.LOG", "x");
            ::chmod(log.c_str(), 0200);
            // Mode 0200 lets the owner write but not read, so these opens have to register their
            // sharing without read access to the file.
            auto first = share_open(log, open_mode(Access::Write, Share::DenyNone));
            auto second = share_open(log, open_mode(Access::Write, Share::DenyNone));
            ASSERT_TRUE(first && second);
            EXPECT_TRUE(first->write(bytes("y")));
            ::chmod(log.c_str(), 0600);
            // Changing the mode affects later opens only, so both writers still hold the file: a
            // reader that denies writing is refused, one that denies nothing gets in.
            EXPECT_EQ(open_error(log, open_mode(Access::Read, Share::DenyWrite)), kDosAccessDenied);
            EXPECT_EQ(open_error(log, open_mode(Access::Read, Share::DenyNone)), 0);
            first->close();
            second->close();

            auto reader = share_open(log, open_mode(Access::Read, Share::DenyWrite));
            ASSERT_TRUE(reader);
            ::chmod(log.c_str(), 0200);
            // The same conflict the other way round: an opener that can't read the file must still
            // notice the reader's deny-write.
            EXPECT_EQ(open_error(log, open_mode(Access::Write, Share::DenyNone)), kDosAccessDenied);
            reader->close();
            auto exclusive = share_open(log, open_mode(Access::Write, Share::DenyAll));
            ASSERT_TRUE(exclusive);
            ::chmod(log.c_str(), 0600);
            // A deny-all taken through a write-only open also keeps out a reader that now has
            // permission.
            EXPECT_EQ(open_error(log, open_mode(Access::Read, Share::DenyNone)), kDosAccessDenied);
        },
        true);
    EXPECT_EQ(status, 0);
}

TEST_F(ShareFileTest, OpenFailuresCarryTheirOwnNumbers) {
    struct Case {
        std::filesystem::path path;
        OpenMode mode;
        int expected;
    };
    // A missing file in an existing folder differs from a missing folder, and a plain file used as
    // a folder counts as a missing path. Opening a folder itself is an access refusal, and
    // truncating with read access is an invalid mode.
    const Case cases[] = {
        {folder.path() / "MISSING.DAT", open_mode(Access::Read, Share::DenyNone), kDosFileNotFound},
        {folder.path() / "NODIR/MISSING.DAT", open_mode(Access::Read, Share::DenyNone), kDosPathNotFound},
        {folder.path() / "NODIR/NEW.DAT", open_mode(Access::ReadWrite, Share::DenyWrite, Create::IfMissing),
         kDosPathNotFound},
        {data / "INSIDE.DAT", open_mode(Access::Read, Share::DenyNone), kDosPathNotFound},
        {folder.path(), open_mode(Access::Read, Share::DenyNone), kDosNetworkAccessDenied},
        {data, open_mode(Access::Read, Share::DenyNone, Create::Truncate), kDosInvalidAccessCode},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(open_error(c.path, c.mode), c.expected) << c.path;
    }
    // The read-only truncate above was refused without emptying the file.
    EXPECT_EQ(testing::read_text(data), "0123456789");
}

TEST_F(ShareFileTest, CreatesMissingFilesWithTheGivenPermissions) {
    const mode_t mask = current_umask();
    std::filesystem::path fresh = folder.path() / "NEW.DAT";
    ASSERT_TRUE(share_open(fresh, open_mode(Access::ReadWrite, Share::DenyWrite, Create::IfMissing)));
    // Without a permissions argument a new file gets 0660 less the umask: with a umask of 022 that
    // is 0640.
    EXPECT_EQ(permissions_of(fresh), 0660 & ~mask);
    std::filesystem::path drop = folder.path() / "DOOR.SYS";
    ASSERT_TRUE(share_open(drop, open_mode(Access::Write, Share::DenyAll, Create::Truncate), 0600));
    EXPECT_EQ(permissions_of(drop), 0600 & ~mask);
    ASSERT_TRUE(share_open(data, open_mode(Access::ReadWrite, Share::DenyNone, Create::IfMissing)));
    EXPECT_EQ(testing::read_text(data), "0123456789");
    auto file = share_open(data, open_mode(Access::Read, Share::DenyNone));
    ASSERT_TRUE(file);
    // Close-on-exec keeps a program started from this process from inheriting the descriptor.
    EXPECT_NE(::fcntl(file->fd(), F_GETFD) & FD_CLOEXEC, 0);
}

TEST_F(ShareFileTest, ReadsWritesAndSeeks) {
    auto opened = share_open(data, open_mode(Access::ReadWrite, Share::DenyWrite));
    ASSERT_TRUE(opened);
    ShareFile& file = *opened;
    EXPECT_EQ(file.seek(0, Origin::End).value(), 10);
    EXPECT_EQ(file.write(bytes("ABCDE")).value(), 5u);
    EXPECT_EQ(file.size().value(), 15);
    // The write left the position at 15, so seven back is 8, and the read below gets the last
    // seven bytes.
    EXPECT_EQ(file.seek(-7, Origin::Current).value(), 8);
    std::uint8_t buffer[32];
    auto got = file.read(buffer);
    ASSERT_TRUE(got);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), *got), "89ABCDE");   // short at end of file
    // End of file is a successful read of zero bytes, not an error.
    EXPECT_EQ(file.read(buffer).value(), 0u);
    EXPECT_EQ(file.truncate(4), 0);
    EXPECT_EQ(file.size().value(), 4);
    EXPECT_EQ(file.seek(-1, Origin::Begin).error(), kDosInvalidParameter);
    EXPECT_EQ(file.truncate(-1), kDosInvalidParameter);
    EXPECT_EQ(file.sync(), 0);
    EXPECT_EQ(file.close(), 0);
    EXPECT_EQ(testing::read_text(data), "0123");

    // A closed handle is an invalid handle for everything.
    EXPECT_EQ(file.close(), kDosInvalidHandle);
    EXPECT_EQ(file.read(buffer).error(), kDosInvalidHandle);
    EXPECT_EQ(file.write(bytes("x")).error(), kDosInvalidHandle);
    EXPECT_EQ(file.seek(0, Origin::Begin).error(), kDosInvalidHandle);
    EXPECT_EQ(file.size().error(), kDosInvalidHandle);
}

TEST_F(ShareFileTest, AFullDiskIsAnErrorThatKnowsTheCount) {
    std::filesystem::path path = data;
    // The size limit and the ignored signal apply to a whole process, so they are set in a child
    // that ends with them.
    int status = run_in_child([&] {
        // By default this signal kills a process that writes past its size limit; when ignored,
        // the write call fails instead and can be checked.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{14, 14};   // four bytes past the ten already there
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
        auto file = share_open(path, open_mode(Access::Write, Share::DenyWrite));
        ASSERT_TRUE(file);
        ASSERT_TRUE(file->seek(0, Origin::End));
        // Writing starts at 10 and the limit is 14, so ABCD fits and EFGH doesn't. The call
        // reports an error, and transferred() tells how much reached the file.
        auto written = file->write(bytes("ABCDEFGH"));
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error(), kDosHandleDiskFull);
        EXPECT_TRUE(is_critical_dos_error(written.error()));
        EXPECT_EQ(file->transferred(), 4u);
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(testing::read_text(data), "0123456789ABCD");
}

TEST_F(ShareFileTest, ReplaceSwapsTheWholeFile) {
    auto old_handle = share_open(data, open_mode(Access::Read, Share::DenyNone));
    ASSERT_TRUE(old_handle);
    ASSERT_EQ(replace_file(data, bytes("NEW CONTENT")), 0);
    EXPECT_EQ(testing::read_text(data), "NEW CONTENT");
    // The mode is that of a new file, not a copy of the old one: with a umask of 022 the fixture's
    // file has 0644 and its replacement 0640.
    EXPECT_EQ(permissions_of(data), 0660 & ~current_umask());
    std::uint8_t buffer[16];
    auto got = old_handle->read(buffer);   // an open of the old file still sees it whole
    ASSERT_TRUE(got);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), *got), "0123456789");

    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        names.push_back(entry.path().filename().string());
    }
    // Any helper file left in the folder by the replacement would show up as a second name.
    EXPECT_EQ(names, std::vector<std::string>{"USERS.BBS"});
}

TEST_F(ShareFileTest, ReplaceKeepsALinkAndLeavesNothingOnFailure) {
    std::filesystem::path target = folder.write("real/STATS.BBS", "old");
    std::filesystem::path link = folder.path() / "STATS.BBS";
    std::filesystem::create_symlink(target, link);
    ASSERT_EQ(replace_file(link, bytes("new")), 0);
    // Renaming new contents over the link's own path would turn it into a plain file and leave the
    // target old, so both are checked.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(testing::read_text(target), "new");

    EXPECT_EQ(replace_file(folder.path() / "NODIR/X.DAT", bytes("x")), kDosPathNotFound);
    // A failed replacement must not create the missing folder either.
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "NODIR"));
}

}  // namespace
}  // namespace zq::platform
