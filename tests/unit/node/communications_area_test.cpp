/*
 * Checks the memory that nodes use to see each other: two handles opened on one name see each
 * other's writes, the name depends on the board folder, and access outside the area does nothing.
 */
#include <sys/mman.h>

#include <gtest/gtest.h>

#include "node/communications_area.h"

namespace zq::chat {
namespace {

TEST(CommunicationsArea, NodesOfOneBoardShareIt) {
    std::string name = "/zqbbs-unit-" + std::to_string(::getpid());
    auto first = CommunicationsArea::open_shared("/tmp", name);
    auto second = CommunicationsArea::open_shared("/tmp", name);
    ASSERT_TRUE(first && second);
    first->write_signature();
    first->set_activity(1, chatting_with(4));
    // Ring byte 3 of node 2, at 20 bytes a node: the check after clear_node reads it as 8 + 20 +
    // 3.
    first->set_byte(CommunicationsArea::kRingOffset + 20 + 3, 'x');
    EXPECT_TRUE(second->has_signature());
    EXPECT_EQ(second->activity(1), chatting_with(4));
    EXPECT_EQ(second->byte(168 + 5), 'S');
    EXPECT_EQ(second->byte(174), 0);

    // The exit clears only its own node: ring, read marks and activity.
    first->set_byte(CommunicationsArea::kReadMarkOffset + 20, 0xFF);
    first->set_activity(2, Activity::Busy);
    // clear_node counts nodes from 1 and activity from 0, so node 2 is activity(1), and
    // activity(2) must survive.
    second->clear_node(2);
    EXPECT_EQ(first->activity(1), Activity::Free);
    EXPECT_EQ(first->byte(8 + 20 + 3), 0);
    EXPECT_EQ(first->byte(175 + 20), 0);
    EXPECT_EQ(first->activity(2), Activity::Busy);
    EXPECT_TRUE(first->has_signature());
    ::shm_unlink(name.c_str());
}

TEST(CommunicationsArea, NameFollowsTheBoardFolder) {
    EXPECT_EQ(communications_area_name("/tmp"), communications_area_name("/tmp/"));
    EXPECT_NE(communications_area_name("/tmp/a"), communications_area_name("/tmp/b"));
    EXPECT_EQ(communications_area_name("/tmp/a").rfind("/zqbbs-", 0), 0u);
}

TEST(CommunicationsArea, OutOfRangeAccessIsHarmless) {
    auto area = CommunicationsArea::open_private();
    area->set_byte(CommunicationsArea::kSize + 10, 7);
    EXPECT_EQ(area->byte(CommunicationsArea::kSize + 10), 0);
    area->clear_node(0);
    area->clear_node(9);
    EXPECT_FALSE(area->has_signature());
}

}  // namespace
}  // namespace zq::chat
