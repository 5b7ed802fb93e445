#include "chat/party_line.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include "platform/liveness_lock.h"

namespace zq::chat {
namespace {

// Everything `reader` can take from the ring of the node on writer_port now.
std::string drain(PartyLine& reader, int writer_port) {
    std::string shown;
    while (auto c = reader.take(writer_port)) shown += static_cast<char>(*c);
    return shown;
}

// Types text on writer as fast as the ring lets it, the readers taking turns to read, and
// returns what each reader showed.
std::vector<std::string> type_burst(PartyLine& writer, std::vector<PartyLine*> readers, const std::string& text) {
    std::vector<std::string> shown(readers.size());
    const int port = writer.own_slot() + 1;
    for (char c : text) {
        while (!writer.store(static_cast<std::uint8_t>(c))) {
            for (std::size_t i = 0; i < readers.size(); ++i) shown[i] += drain(*readers[i], port);
            writer.release_read();
        }
    }
    for (std::size_t i = 0; i < readers.size(); ++i) shown[i] += drain(*readers[i], port);
    return shown;
}

std::string burst_text(int length) {
    std::string text;
    for (int i = 0; i < length; ++i) text += static_cast<char>('!' + i % 90);
    return text;
}

TEST(PartyLine, BurstArrivesWholeAndInOrderAtEveryReader) {
    auto area = CommunicationsArea::open_private();
    PartyLine a(*area, 1), b(*area, 2), c(*area, 5);
    area->set_activity(0, chatting_with(1));
    area->set_activity(1, chatting_with(0));
    area->set_activity(4, chatting_with(0));
    const std::string text = burst_text(200);
    auto shown = type_burst(a, {&b, &c}, text);
    EXPECT_EQ(shown[0], text);
    EXPECT_EQ(shown[1], text);
    // Once everybody has read, the ring is empty again.
    a.release_read();
    for (int j = 0; j < PartyLine::kRingSize; ++j) EXPECT_EQ(area->ring_char(1, j), 0);
}

TEST(PartyLine, UnreadCharactersWaitForThePartnerStillEntering) {
    auto area = CommunicationsArea::open_private();
    PartyLine a(*area, 1), b(*area, 2);
    area->set_activity(0, chatting_with(1));
    // B still pages A (bit 7 set) and has not begun to read: A's first keys are kept for it.
    area->set_activity(1, chatting_with(0));
    for (char ch : std::string("hello")) ASSERT_TRUE(a.store(static_cast<std::uint8_t>(ch)));
    a.release_read();
    EXPECT_EQ(drain(b, 1), "hello");
    a.release_read();
    EXPECT_EQ(area->ring_char(1, 0), 0);

    // A full ring is not overwritten until read, unless the writer gives up waiting.
    std::string twenty = burst_text(20);
    for (char ch : twenty) ASSERT_TRUE(a.store(static_cast<std::uint8_t>(ch)));
    EXPECT_FALSE(a.store('x'));
    EXPECT_TRUE(a.store('x', Overwrite::Yes));

    // Nobody else in a chat: nothing is kept.
    area->set_activity(1, Activity::Free);
    a.release_read();
    for (int j = 0; j < PartyLine::kRingSize; ++j) EXPECT_EQ(area->ring_char(1, j), 0);
}

TEST(PartyLine, LateJoinerReadsTheRunInOrderAcrossTheWrap) {
    auto area = CommunicationsArea::open_private();
    PartyLine a(*area, 1), b(*area, 2);
    area->set_activity(0, chatting_with(1));
    area->set_activity(1, chatting_with(0));
    // Fifteen characters read and freed, so A's next ones wrap past position 19.
    type_burst(a, {&b}, burst_text(15));
    a.release_read();
    for (char ch : std::string("abcdefghij")) ASSERT_TRUE(a.store(static_cast<std::uint8_t>(ch)));
    PartyLine late(*area, 3);
    area->set_activity(2, chatting_with(0));
    EXPECT_EQ(drain(late, 1), "abcdefghij");
    EXPECT_EQ(drain(b, 1), "abcdefghij");
    // From then on it follows the writer like the others.
    auto shown = type_burst(a, {&b, &late}, burst_text(45));
    EXPECT_EQ(shown[0], burst_text(45));
    EXPECT_EQ(shown[1], burst_text(45));
}

TEST(PartyLine, NodeThatDiedIsNoReader) {
    std::string name = "/zqbbs-unit-party-" + std::to_string(::getpid());
    auto area = CommunicationsArea::open_shared("/", name);
    ASSERT_TRUE(area);
    auto own = platform::claim_liveness(area->object_path(), CommunicationsArea::liveness_byte(1));
    ASSERT_TRUE(own);
    // Slot 2 says "in a chat with node 1" but no node holds it: what a SIGKILL leaves.
    area->set_activity(1, chatting_with(0));
    area->set_activity(0, chatting_with(1));
    PartyLine a(*area, 1);
    EXPECT_FALSE(a.alive(1));
    EXPECT_EQ(a.readers(), 0);
    ASSERT_TRUE(a.store('x'));
    a.release_read();
    EXPECT_EQ(area->ring_char(1, 0), 0);

    auto partner = platform::claim_liveness(area->object_path(), CommunicationsArea::liveness_byte(2));
    ASSERT_TRUE(partner);
    a.refresh_alive();
    EXPECT_EQ(a.readers(), 0b10);
    ::shm_unlink(name.c_str());
}

}  // namespace
}  // namespace zq::chat
