// Several processes appending to one section, and a process killed in the middle of its appends.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <set>
#include <string>

#include "messages/message_base.h"
#include "platform/clock.h"
#include "platform/dos_error.h"
#include "section_bytes.h"

namespace zq::messages {
namespace {


// Opens the section, waiting (as a node's caller would, by trying again) while another has it.
bool open_waiting(MessageBase& base, const std::filesystem::path& file, platform::Clock& clock) {
    for (int attempt = 0; attempt < 200000; ++attempt) {
        const int error = base.open_section(file, 1);
        if (error == 0) return true;
        if (error != platform::kDosAccessDenied) return false;
        clock.sleep_ms(1);
    }
    return false;
}

bool append_one(MessageBase& base, const std::string& writer, int sequence, std::size_t text_bytes) {
    base.work() = formats::MessageHeader{};
    base.work().from_name.assign(writer);
    base.work().subject.assign(std::to_string(sequence));
    if (!base.append_message().ok()) return false;
    const std::string text = writer + " " + std::to_string(sequence) + "\r" + std::string(text_bytes, '.');
    base.append_text(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    return base.finish_append(nullptr).ok();
}

// Runs body in a child process; returns its pid.
template <class Body>
pid_t spawn(Body body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const bool ok = body();
        ::_exit(ok ? 0 : 1);
    }
    return pid;
}

int exit_status(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

// Checks what every section must satisfy after any sequence of appends, crashes included:
// numbers unique and rising, and each header linked to its neighbours.
void expect_sound_chain(const ChainIndex& chain) {
    for (std::size_t i = 1; i < chain.entries.size(); ++i) {
        EXPECT_GT(chain.entries[i].number, chain.entries[i - 1].number) << "entry " << i;
    }
}

TEST(ConcurrentAppend, TwoProcessesAppendingEachMessageArrivesOnceWithItsOwnNumber) {
    zq::testing::TempFolder dir;
    const auto file = dir / "SEC01";
    constexpr int kEach = 300;
    auto writer = [&](const std::string& name) {
        return spawn([&file, name] {
            platform::SystemClock clock;
            MessageBase base;
            for (int i = 0; i < kEach; ++i) {
                // Open and close around each message, as callers on two nodes would.
                if (!open_waiting(base, file, clock)) return false;
                if (!append_one(base, name, i, static_cast<std::size_t>(i % 7) * 13)) return false;
                base.close_section();
            }
            return true;
        });
    };
    const pid_t first = writer("NODE ONE");
    const pid_t second = writer("NODE TWO");
    EXPECT_EQ(exit_status(first), 0);
    EXPECT_EQ(exit_status(second), 0);

    MessageBase base;
    ASSERT_EQ(base.open_section(file, 1), 0);
    const ChainIndex& chain = base.chain();
    EXPECT_EQ(chain.end, ChainEnd::EndOfFile);
    ASSERT_EQ(chain.entries.size(), 2u * kEach);
    expect_sound_chain(chain);
    EXPECT_EQ(chain.entries.front().number, 1);
    EXPECT_EQ(chain.entries.back().number, 2 * kEach);
    EXPECT_EQ(base.highest_number(), 2 * kEach);
    EXPECT_EQ(base.message_count(), 2 * kEach);

    std::map<std::string, std::set<int>> seen;
    std::int64_t previous_offset = 0;
    while (base.next_message(ReadText::Yes)) {
        const auto& h = base.current();
        EXPECT_EQ(h.previous_offset, previous_offset);
        previous_offset = base.position();
        const int sequence = std::stoi(h.subject.text());
        EXPECT_TRUE(seen[h.from_name.text()].insert(sequence).second) << "twice: " << h.from_name.text() << sequence;
        EXPECT_EQ(base.text().text_view().substr(0, base.text().text_view().find('\r')),
                  h.from_name.text() + " " + std::to_string(sequence));
    }
    EXPECT_EQ(seen["NODE ONE"].size(), static_cast<std::size_t>(kEach));
    EXPECT_EQ(seen["NODE TWO"].size(), static_cast<std::size_t>(kEach));
}

TEST(ConcurrentAppend, AProcessKilledWhileAppendingLeavesAReadableSection) {
    zq::testing::TempFolder dir;
    const auto file = dir / "SEC01";
    for (int round = 0; round < 3; ++round) {
        const pid_t child = spawn([&file] {
            platform::SystemClock clock;
            MessageBase base;
            if (!open_waiting(base, file, clock)) return false;
            // Long texts, so that the kill is likely to land inside a write.
            for (int i = 0;; ++i) {
                if (!append_one(base, "DOOMED", i, 20000 + static_cast<std::size_t>(i % 5000))) return false;
            }
        });
        // Let it get some way, then kill it without warning.
        platform::SystemClock clock;
        std::error_code error;
        const std::int64_t deadline = clock.monotonic_ms() + 10'000;
        while (clock.monotonic_ms() < deadline &&
               (!std::filesystem::exists(file, error) ||
                std::filesystem::file_size(file, error) < static_cast<std::uintmax_t>(200'000 * (round + 1)))) {
            clock.sleep_ms(2);
        }
        ::kill(child, SIGKILL);
        const int status = exit_status(child);
        ASSERT_TRUE(WIFSIGNALED(status));

        MessageBase base;
        ASSERT_EQ(base.open_section(file, 1), 0);
        const std::size_t before = base.messages_in_chain();
        EXPECT_GT(before, 0u);
        expect_sound_chain(base.chain());
        std::size_t walked = 0;
        while (base.next_message(ReadText::Yes)) {
            ++walked;
            const std::string writer = base.current().from_name.text();
            EXPECT_EQ(base.text().text_view().substr(0, writer.size() + 1), writer + " ");
        }
        EXPECT_EQ(walked, before);

        // The next node's append goes in after whatever the crash left.
        ASSERT_TRUE(append_one(base, "SURVIVOR", round, 10));
        base.close_section();
        ASSERT_EQ(base.open_section(file, 1), 0);
        EXPECT_EQ(base.messages_in_chain(), before + 1);
        expect_sound_chain(base.chain());
        ASSERT_TRUE(base.find_message(base.highest_number(), ReadText::No));
        EXPECT_EQ(base.current().from_name.text(), "SURVIVOR");
    }
}

}  // namespace
}  // namespace zq::messages
