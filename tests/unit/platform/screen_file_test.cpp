#include "platform/screen_file.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "temp_folder.h"

namespace zq::platform {
namespace {

std::string screen_text(const ScreenBuffer& screen) {
    return std::string(reinterpret_cast<const char*>(screen.bytes().data()), screen.bytes().size());
}

TEST(ScreenFile, KeepsTheFileEqualToTheScreen) {
    testing::TempFolder folder;
    auto path = folder.path() / "screen.bin";
    // The file mirrors what callers type: never readable by other users, whatever the umask.
    mode_t mask = ::umask(0);
    auto file = ScreenFile::open(path.string());
    ::umask(mask);
    ASSERT_TRUE(file.ok());
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640);

    ScreenBuffer screen;
    screen.write_text(0, 0, "Waiting for Call", 0x1E);
    ASSERT_TRUE(file->sync(screen));
    EXPECT_EQ(testing::read_text(path), screen_text(screen));

    // Unchanged screen: the file is not written again (an outside change survives the sync).
    folder.write("screen.bin", std::string(4000, 'z'));
    ASSERT_TRUE(file->sync(screen));
    EXPECT_EQ(testing::read_text(path), std::string(4000, 'z'));

    screen.put_cell(24, 79, '!', 0x4F);
    ASSERT_TRUE(file->sync(screen));
    EXPECT_EQ(testing::read_text(path), screen_text(screen));
}

TEST(ScreenFile, TakesOverALongerFileAndReportsFailures) {
    testing::TempFolder folder;
    auto path = folder.write("old.bin", std::string(10000, 'x'));
    ::chmod(path.c_str(), 0664);
    auto file = ScreenFile::open(path.string());
    ASSERT_TRUE(file.ok());
    EXPECT_EQ(std::filesystem::file_size(path), ScreenBuffer::kBytes);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0660);   // the world's access goes, the group's stays

    auto missing = ScreenFile::open((folder.path() / "no" / "such" / "folder").string());
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), ENOENT);
}

}  // namespace
}  // namespace zq::platform
