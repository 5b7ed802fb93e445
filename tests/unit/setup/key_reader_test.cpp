/*
 * Bytes written to a pipe are read back through KeyReader as key codes, until next reports the
 * end. The tests care about where one key stops and the next begins.
 */
#include "setup/key_reader.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zq::setup {
namespace {

namespace key = platform::key;

std::vector<std::uint16_t> keys_from(const std::string& bytes) {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    // The whole script is written before anything reads it, so it must fit in the pipe's buffer.
    // Closing the write end is what lets the reading loop end.
    EXPECT_EQ(::write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fds[1]);
    platform::SystemClock clock;
    KeyReader reader(fds[0], clock);
    std::vector<std::uint16_t> keys;
    while (auto next = reader.next()) keys.push_back(*next);
    ::close(fds[0]);
    return keys;
}

TEST(KeyReader, EscapeBeforeAKeyInOnePipeWriteStaysTwoKeys) {
    // A letter straight after Escape arrives as a capital, while the leading "a" stays small.
    EXPECT_EQ(keys_from("a\x1bo\x1b\x1by\x1b\r\x1b"),
              (std::vector<std::uint16_t>{'a', key::kEscape, 'O', key::kEscape, key::kEscape, 'Y', key::kEscape,
                                          key::kEnter, key::kEscape}));
    EXPECT_EQ(keys_from("\x1b[A\x1b[B\x01\x18\x7f"),
              (std::vector<std::uint16_t>{key::kUp, key::kDown, 0x01, 0x18, key::kBackspace}));
}

TEST(KeyReader, LongScriptLosesNoKeys) {
    std::string script;
    for (int n = 0; n < 1000; ++n) script += static_cast<char>('a' + n % 26);
    const auto keys = keys_from(script);
    ASSERT_EQ(keys.size(), 1000u);
    for (int n = 0; n < 1000; ++n) ASSERT_EQ(keys[static_cast<std::size_t>(n)], 'a' + n % 26);
}

}  // namespace
}  // namespace zq::setup
