/*
 * Streams of bytes go into FrameReader through take, and next is called until it gives nothing
 * more. The first test builds its stream with append_frame and append_data and cuts it in several
 * ways. The second feeds hand-written headers and checks broken, which tells a stream that cannot
 * be valid from one that is just incomplete.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "serial/zqcomm_wire.h"

namespace zq::serial::zqcomm_wire {
namespace {

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

TEST(ZqcommWire, FramesSurviveAnySplitOfTheStream) {
    std::vector<std::uint8_t> stream;
    append_frame(stream, kCarrier, bytes("\x01"));
    append_data(stream, kReceived, std::vector<std::uint8_t>(kMaxPayload + 10, 'x'));
    append_frame(stream, kDtrLow);
    // append_data splits at kMaxPayload, so its data becomes a full frame and one of 10 bytes. A
    // frame costs 3 header bytes: the carrier frame takes 4, the last one 3.
    ASSERT_EQ(stream.size(), 4 + (3 + kMaxPayload) + (3 + 10) + 3);
    // Step 1 cuts inside headers too. The whole stream at once needs several next calls after one
    // take.
    for (std::size_t step : {std::size_t{1}, std::size_t{2}, std::size_t{7}, stream.size()}) {
        FrameReader reader;
        std::vector<Frame> frames;
        for (std::size_t at = 0; at < stream.size(); at += step) {
            reader.take(std::span(stream).subspan(at, std::min(step, stream.size() - at)));
            while (auto frame = reader.next()) frames.push_back(*frame);
        }
        ASSERT_EQ(frames.size(), 4u) << "step " << step;
        EXPECT_EQ(frames[0].op, kCarrier);
        EXPECT_EQ(frames[0].payload, bytes("\x01"));
        EXPECT_EQ(frames[1].payload.size(), kMaxPayload);
        EXPECT_EQ(frames[2].payload.size(), 10u);
        EXPECT_EQ(frames[3].op, kDtrLow);
        EXPECT_TRUE(frames[3].payload.empty());
        EXPECT_EQ(reader.held(), 0u);
    }
}

TEST(ZqcommWire, AStreamThatIsNotOursIsBroken) {
    struct Case {
        std::vector<std::uint8_t> stream;
        bool broken;
    };
    const Case cases[] = {
        {{0x41, 0x00, 0x00}, true},                          // an operation nobody sends
        {{kSend, 0x01, 0x10}, true},                         // 4097 bytes: over the limit
        {{kSend, 0x00, 0x10}, false},                        // exactly the limit: waits for the rest
        {{kReceived, 0x02}, false},                          // half a header: waits
    };
    for (const Case& c : cases) {
        FrameReader reader;
        reader.take(c.stream);
        EXPECT_FALSE(reader.next().has_value());
        EXPECT_EQ(reader.broken(), c.broken);
        reader.take(bytes("more"));
        // A broken reader must not recover on later bytes; the waiting cases pass either way.
        EXPECT_FALSE(reader.next().has_value() && c.broken);
    }
}

}  // namespace
}  // namespace zq::serial::zqcomm_wire
