#pragma once
// A line whose other end is a function: every block the engine writes is passed to the peer,
// which answers with the bytes the engine will read next. With the node's virtual clock, time-outs
// pass at once, so a whole exchange runs deterministically in one thread.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "node/node.h"
#include "serial/line_device.h"
#include "test_node.h"
#include "transfer/node_link.h"
#include "transfer/status_display.h"
#include "transfer/transfer_context.h"

namespace zq::transfer::testing {

class PeerLine final : public serial::LineDevice {
public:
    using Peer = std::function<std::string(std::string_view written)>;

    int poll_fd() const override { return -1; }
    std::size_t read(std::span<std::uint8_t> out) override {
        std::size_t n = 0;
        while (n < out.size() && !input.empty()) {
            out[n++] = input.front();
            input.pop_front();
        }
        return n;
    }
    void write(std::span<const std::uint8_t> data) override {
        std::string bytes(data.begin(), data.end());
        sent += bytes;
        ++writes;
        if (peer) give(peer(bytes));
    }
    bool carrier() const override { return carrier_on; }
    void set_dtr(bool) override {}

    void give(std::string_view bytes) { input.insert(input.end(), bytes.begin(), bytes.end()); }

    Peer peer;
    std::string sent;
    std::size_t writes = 0;
    std::deque<std::uint8_t> input;
    bool carrier_on = true;
};

// A node on a PeerLine with the transfer state and display a protocol call needs.
struct TransferBench {
    zq::testing::TestNode node;
    PeerLine* line = nullptr;
    TransferState state;
    StatusDisplay display;
    TransferContext context{node_link(*node), state, display};

    TransferBench() {
        auto device = std::make_unique<PeerLine>();
        line = device.get();
        node->com.device = std::move(device);
        node->com.port_open = true;
    }
};

inline std::string bytes_of(std::span<const std::uint8_t> data) { return std::string(data.begin(), data.end()); }

}  // namespace zq::transfer::testing
