/*
 * Ends a call, flushing queued output first, while the line that carries it is still up.
 */
#include "io/disconnect.h"

#include "io/caller_output.h"
#include "node/com_port.h"
#include "node/node.h"

namespace zq::io {

void disconnect_caller(Node& node) {
    flush_output(node);
    serial::com_set_dtr(node, false);
    node.call.carrier = false;
    node.call.local_session = false;
}

}  // namespace zq::io
