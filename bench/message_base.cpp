// The message base on a large section: opening (which walks the chain once to build the index),
// walking, finding by number, and marking a thousand messages received.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "formats/message_header.h"
#include "messages/message_base.h"

namespace {

using zq::formats::MessageHeader;
using zq::messages::MessageBase;
using zq::messages::ReadText;

constexpr int kMessages = 100'000;

// A section of kMessages messages with texts of 100 to 1100 bytes, written once per run.
const std::filesystem::path& large_section() {
    static const std::filesystem::path path = [] {
        std::filesystem::path file =
            std::filesystem::temp_directory_path() / ("zq-bench-section-" + std::to_string(::getpid()));
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        // Both counters are set to the full 100 000, although every fiftieth message is written as
        // deleted.
        zq::formats::SectionFileHeader counters{kMessages, kMessages};
        const auto counter_bytes = counters.encode();
        out.write(reinterpret_cast<const char*>(counter_bytes.data()), counter_bytes.size());
        // The fixed seed gives the same text lengths, and so the same file layout, in every run.
        std::mt19937 random(7);
        // Offsets are calculated, not read back from the stream. The links are right only if the
        // counter block just written ends at this offset.
        std::int64_t offset = zq::formats::kFirstMessageOffset;
        std::int64_t previous = 0;
        std::string text;
        for (int n = 1; n <= kMessages; ++n) {
            text.assign(100 + random() % 1000, 'x');
            MessageHeader h;
            h.number = n;
            h.posted.assign("Mon Jan 05 10:00:00 2026");
            h.from_name.assign("JOHN SMITH");
            h.to_name.assign("ALL");
            h.subject.assign("Benchmark message");
            // Marks messages 50, 100, 150 and so on, 2000 in all, so that walks and searches also
            // meet deleted entries.
            h.deleted = n % 50 == 0 ? 1 : 0;
            h.text_length = static_cast<std::uint16_t>(text.size());
            h.previous_offset = static_cast<std::int32_t>(previous);
            // The next header follows 256 bytes of this header and the text: a message at 1000
            // with 300 bytes of text links to 1556. The last message links to the end of the file.
            // At no more than 1355 bytes each, 100 000 messages stay far below the 32-bit limit.
            h.next_offset = static_cast<std::int32_t>(offset + 256 + static_cast<std::int64_t>(text.size()));
            const auto bytes = h.encode();
            out.write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            out.write(text.data(), static_cast<std::streamsize>(text.size()));
            previous = offset;
            offset = h.next_offset;
        }
        std::atexit([] { std::filesystem::remove(large_section()); });
        return file;
    }();
    return path;
}

// Gives numbers from 1 to kMessages in a random order that is the same in every run. A number can
// occur twice and can belong to a deleted message.
std::vector<std::int32_t> random_numbers(std::size_t count) {
    std::mt19937 random(11);
    std::vector<std::int32_t> numbers(count);
    for (auto& n : numbers) n = 1 + static_cast<std::int32_t>(random() % kMessages);
    return numbers;
}

void open_section(benchmark::State& state) {
    MessageBase base;
    for (auto _ : state) {
        if (base.open_section(large_section(), 1) != 0) state.SkipWithError("open failed");
        benchmark::DoNotOptimize(base.messages_in_chain());
        // Closing in each pass makes the next open start afresh, so the building of the index is
        // measured every time.
        base.close_section();
    }
}
BENCHMARK(open_section)->Unit(benchmark::kMillisecond);

void open_and_walk(benchmark::State& state) {
    // The argument chooses whether the walk reads the message texts as well: 0 for headers alone,
    // 1 for both. The difference between the two results is the price of the texts.
    MessageBase base;
    for (auto _ : state) {
        if (base.open_section(large_section(), 1) != 0) state.SkipWithError("open failed");
        std::size_t seen = 0;
        while (base.next_message(state.range(0) ? ReadText::Yes : ReadText::No)) ++seen;
        benchmark::DoNotOptimize(seen);
        base.close_section();
    }
    // Counts the full chain per pass, whatever number of messages the walk itself returned.
    state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(open_and_walk)->Arg(0)->Arg(1)->ArgName("with_text")->Unit(benchmark::kMillisecond);

void find_by_number(benchmark::State& state) {
    MessageBase base;
    if (base.open_section(large_section(), 1) != 0) state.SkipWithError("open failed");
    // The section is opened and the numbers are drawn before the loop, so just the finds are
    // timed. One iteration is 1000 finds; the item rate gives the figure for one.
    const auto numbers = random_numbers(1000);
    for (auto _ : state) {
        for (std::int32_t n : numbers) benchmark::DoNotOptimize(base.find_message(n, ReadText::Yes));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(numbers.size()));
}
BENCHMARK(find_by_number)->Unit(benchmark::kMicrosecond);

void mark_thousand_received(benchmark::State& state) {
    MessageBase base;
    if (base.open_section(large_section(), 1) != 0) state.SkipWithError("open failed");
    const auto numbers = random_numbers(1000);
    for (auto _ : state) {
        for (std::int32_t n : numbers) {
            // A number that is not found is passed over, yet it still counts as an item in the
            // total below.
            if (!base.find_message(n, ReadText::No)) continue;
            // The order matters: the find makes the message current, its header is copied whole
            // into the work area, and one field is changed there. Without the copy the work area
            // would still hold the fields of another message.
            base.work() = base.current();
            base.work().received = 1;
            benchmark::DoNotOptimize(base.rewrite_header(n));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(numbers.size()));
}
BENCHMARK(mark_thousand_received)->Unit(benchmark::kMillisecond);

}  // namespace
