/*
 * Flushes the caller's output before dropping DTR, then marks the node as having neither carrier
 * nor local session.
 */
#include "core/disconnect.h"

#include "core/node.h"
#include "io/caller_output.h"
#include "serial/com_port.h"

namespace zq::core {

void disconnect_caller(Node& node) {
    io::flush_output(node);
    serial::com_set_dtr(node, false);
    node.call.carrier = false;
    node.call.local_session = false;
}

}  // namespace zq::core
