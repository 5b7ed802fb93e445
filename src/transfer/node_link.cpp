/*
 * Lets a transfer engine work on a node's com port. NodeLine passes each line call on to the
 * serial driver, and node_link() bundles such a line with the node's clock, window, screen and
 * settings. The line keeps a reference to the node, so the node must outlive every copy of the
 * link.
 */
#include "transfer/node_link.h"

#include "node/node.h"
#include "node/com_port.h"

namespace zq::transfer {

namespace {

class NodeLine final : public TransferLine {
public:
    // A transfer's bytes are binary: the caller's character set stays out of them.
    explicit NodeLine(Node& node) : node_(node), raw_(node) {}

    std::size_t receive(std::span<std::uint8_t> out) override { return serial::com_receive(node_, out); }
    void send(std::span<const std::uint8_t> bytes) override { serial::com_send(node_, bytes); }
    void drain_output() override { serial::com_drain_output(node_); }
    void discard_output() override { serial::com_flush_output(node_); }
    void push_output() override { serial::com_flush(node_); }
    void send_break() override { serial::com_send_break(node_); }
    bool carrier() override { return serial::com_carrier(node_); }
    int poll_fd() override { return serial::com_poll_fd(node_); }

private:
    Node& node_;
    serial::RawLine raw_;
};

}  // namespace

// The window attribute is the high byte of the colour word: 0x1F07 gives 0x1F.
TransferLink node_link(Node& node) {
    return TransferLink{
        .line = std::make_shared<NodeLine>(node),
        .clock = node.clock,
        .window = node.console.transfer,
        .screen = node.screen,
        .window_attribute = static_cast<std::uint8_t>(node.config.local_status_colour >> 8),
        .node_number = node.config.node_number,
        .line_rate = node.com.current_rate,
        .start_wait_seconds = node.config.transfer_start_wait,
    };
}

}  // namespace zq::transfer
