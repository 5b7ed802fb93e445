// Feeds arbitrary bytes to the section-file walker as a section file: opening, walking forwards
// and backwards, finding, reading texts, appending and rewriting must neither crash, nor loop, nor
// break the chain for the messages that follow.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <string_view>

#include "messages/message_base.h"

namespace {

using zq::messages::MessageBase;
using zq::messages::ReadText;

// Calls abort() rather than assert(), so the checks also hold in a build with NDEBUG, and the
// fuzzer records a failure as a crash.
void check(bool condition) {
    if (!condition) std::abort();
}

const std::filesystem::path& scratch_file() {
    static const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("zq-fuzz-section-" + std::to_string(::getpid()));
    return path;
}

// Checks the rules the walker relies on: entries stand in rising file order from byte 8 on, their
// 256-byte headers don't overlap, and each text ends within the file length.
void check_chain(const MessageBase& base) {
    const auto& chain = base.chain();
    std::int64_t previous_end = 8;
    for (std::size_t i = 0; i < chain.entries.size(); ++i) {
        const auto& entry = chain.entries[i];
        check(entry.offset >= previous_end);
        // An entry at 8 with 100 bytes of text needs a file of at least 364 bytes.
        check(entry.offset + 256 + entry.text_length <= chain.file_length);
        check(chain.readable_text(i) <= entry.text_length);
        // Only the header is counted, not the text: after an entry at 8 the next may start at 264,
        // even if the first one's text is said to reach further.
        previous_end = entry.offset + 256;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        std::ofstream out(scratch_file(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    MessageBase base;
    // Refusing a damaged file is a valid outcome, not a failure.
    if (base.open_section(scratch_file(), 1) != 0) return 0;
    check_chain(base);

    std::size_t walked = 0;
    while (base.next_message(ReadText::Yes)) {
        // More steps than the chain has messages would mean that the walk goes round in a loop.
        check(++walked <= base.messages_in_chain());
        check(base.text().c_str()[base.text().size()] == '\0');
    }
    // The number to look for comes from the last two bytes, so it lies between 0 and 65535: a file
    // ending in 01 02 gives 258.
    const std::int32_t probe = size >= 4 ? static_cast<std::int32_t>(data[size - 1] | (data[size - 2] << 8)) : 1;
    base.find_message(probe, ReadText::Yes);
    base.previous_message(probe);
    if (base.find_message(probe, ReadText::No)) {
        // The whole header is copied first, so that the rewrite changes nothing but the received
        // mark.
        base.work() = base.current();
        base.work().received = 1;
        check(base.rewrite_header(probe) == zq::messages::Rewrite::Rewritten);
        base.mark_deleted(probe);
    }

    // Taken after the rewrite and the deletion, so the later comparisons measure the append alone.
    const std::size_t before = base.messages_in_chain();
    const std::int32_t highest = base.highest_number();
    base.work() = zq::formats::MessageHeader{};   // as message entry prepares a new header
    if (base.append_message().ok()) {
        static constexpr std::string_view kText = "fuzzed\r";
        base.append_text(std::span(reinterpret_cast<const std::uint8_t*>(kText.data()), kText.size()));
        auto number = base.finish_append(nullptr);
        // Closing and opening again makes the checks below read what reached the file, not what
        // the object still held in memory.
        base.close_section();
        if (number.ok()) {
            check(*number > highest);
            check(base.open_section(scratch_file(), 1) == 0);
            check_chain(base);
            check(base.messages_in_chain() >= before + 1);
            check(base.find_message(*number, ReadText::Yes));
            check(base.text().text_view() == "fuzzed\r");
        }
    }
    return 0;
}
