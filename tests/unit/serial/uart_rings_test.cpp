/*
 * Checks the two byte queues between the node and its UART, and the rules for sending. The receive
 * ring drops what does not fit and reports indexes that have left its range. On the transmit side
 * send_wait decides from the fill level, the marks and the carrier whether a sender queues or
 * waits, and the ring itself refuses a byte when full. The remaining tests cover the limit on send
 * failures and the purge helpers.
 */
#include <gtest/gtest.h>

#include "serial/uart_receive_ring.h"
#include "serial/uart_send_rules.h"
#include "serial/uart_transmit_ring.h"

namespace zq::serial {
namespace {

TEST(ReceiveRing, HoldsOneLessThanItsSizeAndDropsTheOverflow) {
    ReceiveRing ring;
    // Starting at 1000 in a ring of 1024 slots makes the index wrap after 24 bytes. One slot stays
    // free, because equal indexes mean an empty ring and a full one could not be told apart from
    // it.
    ring.read = ring.write = 1000;  // wrap part-way through
    for (std::size_t i = 0; i < 1023; ++i) ASSERT_TRUE(ring.store(static_cast<std::uint8_t>(i * 7))) << i;
    EXPECT_EQ(ring.room(), 0u);
    EXPECT_FALSE(ring.store(0xee));
    EXPECT_EQ(ring.count(), 1023u);
    for (std::size_t i = 0; i < 1023; ++i) ASSERT_EQ(ring.take(), static_cast<std::uint8_t>(i * 7)) << i;
    EXPECT_EQ(ring.take(), std::nullopt);
}

TEST(ReceiveRing, IndexesOutsideTheRingAreCorruption) {
    struct Case {
        std::size_t read, write;
        bool corrupted;
    };
    // Both indexes are checked, and the size itself is already out of range.
    for (Case c : {Case{0, 1023, false}, Case{1023, 0, false}, Case{0, 1024, true}, Case{1024, 0, true},
                   Case{0, 1025, true}}) {
        ReceiveRing ring;
        ring.read = c.read;
        ring.write = c.write;
        EXPECT_EQ(ring.corrupted(), c.corrupted) << c.read << " " << c.write;
    }
}

TEST(TransmitRing, SizesAndMarksPerLevel) {
    struct Case {
        int level;
        std::size_t size;
        TransmitMarks marks;
    };
    // From level 2 up the marks are the size less 100 and 100, as in 1024 - 100 = 924. Level 7 has
    // no size of its own and falls back to 512.
    const Case cases[] = {
        {0, 512, {0, 0}},    {1, 512, {5, 1}},        {2, 512, {412, 100}},    {3, 1024, {924, 100}},
        {4, 2048, {1948, 100}}, {5, 4096, {3996, 100}}, {6, 8192, {8092, 100}}, {7, 512, {412, 100}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(transmit_ring_size(c.level), c.size) << c.level;
        EXPECT_EQ(transmit_marks(c.level, c.size), c.marks) << c.level;
    }
}

// A sender and a line sharing the ring: the sender queues unless told to wait, the line takes a
// byte whenever the sender waits.
TEST(TransmitRing, SenderWaitsAbove412AndResumesAt100) {
    TransmitRing ring(512);
    TransmitMarks marks = transmit_marks(2, ring.size());
    bool waiting = false;
    std::size_t most_queued = 0, resumed_at = 0;
    int sent = 0;
    while (sent < 2000) {
        // Passing waiting back in gives the decision its memory: a sender that is not waiting
        // stops only above the high mark, while one that is waiting goes on only at the low mark.
        SendWait decision = send_wait(ring.count(), marks, waiting, true);
        if (decision == SendWait::Wait) {
            waiting = true;
            ring.pop();
            continue;
        }
        if (waiting) resumed_at = ring.count();
        waiting = false;
        ASSERT_TRUE(ring.push(static_cast<std::uint8_t>(sent++)));
        most_queued = std::max(most_queued, ring.count());
    }
    // At 412 queued the sender may still add a byte, and only the 413th makes it wait.
    EXPECT_EQ(most_queued, 413u);
    EXPECT_EQ(resumed_at, 100u);
    // Carrier loss ends the wait at once.
    EXPECT_EQ(send_wait(500, marks, true, false), SendWait::Queue);
}

TEST(TransmitRing, BytesQueuedAfterCarrierLossNeverOverrunIt) {
    TransmitRing ring(512);
    TransmitMarks marks = transmit_marks(1, ring.size());
    int accepted = 0;
    for (int i = 0; i < 600; ++i) {
        ASSERT_EQ(send_wait(ring.count(), marks, false, false), SendWait::Queue);
        // With no carrier send_wait does not hold the sender back even far above the high mark of
        // 5, so the refusal by push is what protects the ring. Here all 512 slots are usable,
        // unlike in the receive ring.
        accepted += ring.push(static_cast<std::uint8_t>(i)) ? 1 : 0;
    }
    EXPECT_EQ(accepted, 512);
    EXPECT_TRUE(ring.full());
    for (int i = 0; i < 512; ++i) ASSERT_EQ(ring.pop(), static_cast<std::uint8_t>(i)) << i;
    EXPECT_EQ(ring.pop(), std::nullopt);
}

TEST(SendRules, TwentyFailuresInARowAreToleratedTheTwentyFirstIsNot) {
    SendFailures failures;
    for (int i = 0; i < 20; ++i) EXPECT_FALSE(failures.record(false)) << i;
    // One success starts the count again; otherwise the first failure after it would already be
    // the twenty-first.
    EXPECT_FALSE(failures.record(true));
    for (int i = 0; i < 20; ++i) EXPECT_FALSE(failures.record(false)) << i;
    EXPECT_TRUE(failures.record(false));
}

TEST(SendRules, PurgeSpinCountAndRingWatch) {
    // The counts fit 10000 divided by the rate and cut to a whole number, so 300 gives 33 and
    // 38400 gives 0. Rate 0 must also give 0 and not divide by zero.
    EXPECT_EQ(purge_spin_count(300), 33);
    EXPECT_EQ(purge_spin_count(2400), 4);
    EXPECT_EQ(purge_spin_count(38400), 0);
    EXPECT_EQ(purge_spin_count(0), 0);
    EXPECT_TRUE(purge_sees_ring('G', false));
    EXPECT_FALSE(purge_sees_ring('G', true));
    EXPECT_FALSE(purge_sees_ring('g', false));
}

}  // namespace
}  // namespace zq::serial
