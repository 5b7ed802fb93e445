#pragma once
// The text of a message being written: one string per line, at most 80 characters each, without
// the carriage returns that end them in the section file. Both editors edit it in place.
#include <string>
#include <vector>

namespace zq::messages {

using MessageLines = std::vector<std::string>;

inline constexpr std::size_t kMessageLineLength = 80;

// How an editor left the text.
enum class EditOutcome {
    Save,           // the caller asked for the text to be written
    Abandon,        // the caller threw it away
    TimedOut,       // the caller stopped typing; the call is ending
    Disconnected,   // the caller is gone
};

// Whether the answered message is to be quoted in a reply.
enum class Quote { No, Yes };

}  // namespace zq::messages
