/*
 * Answers with one fixed notice and does nothing more.
 */
#include "io/not_available.h"

#include "io/caller_output.h"

namespace zq::io {

void not_available(Node& node) { put_line(node, kNotAvailableText); }

}  // namespace zq::io
