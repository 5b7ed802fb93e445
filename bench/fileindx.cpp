// The database builder over a tree of 100 000 files, and the two searches callers run over what
// it builds: a name-mask search of the database and a keyword search of a directory file.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "files/area_index.h"
#include "files/directory_text.h"
#include "files/file_database.h"
#include "files/name_mask.h"

namespace {

constexpr int kDirectories = 100;
// Together with the directory count this gives the 100 * 1000 = 100 000 files of the tree.
constexpr int kFilesPerDirectory = 1000;

// The tree is made once per run and removed at exit: 100 directories of 1000 files each, two
// levels deep, with names of mixed case as a sysop's unpacked archives leave them.
const std::filesystem::path& tree() {
    // Never destroyed, so the removal at exit still knows where the tree is.
    static const std::filesystem::path* root = [] {
        // mkdtemp writes the chosen name over the six X characters, so the pattern has to be a
        // string that can be changed.
        std::string pattern = (std::filesystem::temp_directory_path() / "zq-bench-XXXXXX").string();
        auto* made = new std::filesystem::path(::mkdtemp(pattern.data()));
        for (int d = 0; d < kDirectories; ++d) {
            // Integer division puts ten directories in each group: Dir37 lands in group3.
            auto folder = *made / ("group" + std::to_string(d / 10)) / ("Dir" + std::to_string(d));
            std::filesystem::create_directories(folder);
            for (int f = 0; f < kFilesPerDirectory; ++f) {
                // Numbers divisible by 3 become .zip, which is 334 of each 1000 (0, 3, up to 999);
                // the other 666 become .TXT.
                auto path = folder / ("file" + std::to_string(f) + (f % 3 == 0 ? ".zip" : ".TXT"));
                // The files stay empty, since just their names and directory entries are wanted.
                int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                if (fd >= 0) ::close(fd);
            }
        }
        return made;
    }();
    // The static initialiser makes the registration happen once, however often tree() is called.
    static const bool removal_registered = [] {
        return std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(*root, ignored);
        }) == 0;
    }();
    (void)removal_registered;
    return *root;
}

// Built on the first call and kept. A benchmark has to call it before its timed loop, or the
// building would be measured too. If indexing fails the result is an empty vector.
const std::vector<std::uint8_t>& database() {
    static const std::vector<std::uint8_t> bytes = [] {
        auto index = zq::files::index_area(tree(), "C:\\FILES\\", {});
        return index ? zq::files::encode_database(index->directories) : std::vector<std::uint8_t>{};
    }();
    return bytes;
}

// A directory file listing every file of the database with a description line.
const std::string& directory_text() {
    static const std::string text = [] {
        std::string out = "      Every file of the board\r\n:\r\n";
        zq::files::DatabaseScan scan(zq::files::DatabaseReader::over(database()));
        int n = 0;
        while (auto item = scan.next()) {
            if (item->is_directory) continue;
            char head[96];
            // The name is both padded and cut to 12 characters, which keeps the columns after it
            // aligned and bounds the line well within the 96 bytes of head.
            std::snprintf(head, sizeof head, "   %-12.12s  %3dK   Uploaded Wed Dec 23 13:51:59 2026\r\n",
                          item->name.c_str(), 1);
            out += head;
            // The number rises by one per file, with directories left out, so each description is
            // unique. The keyword search depends on that.
            out += "                        Description number " + std::to_string(n++) + " of a sample file\r\n\r\n";
        }
        return out;
    }();
    return text;
}

void index_tree(benchmark::State& state) {
    // Creates the files before timing starts; otherwise the first pass would include making 100
    // 000 of them.
    tree();
    std::size_t files = 0;
    for (auto _ : state) {
        auto index = zq::files::index_area(tree(), "C:\\FILES\\", {});
        if (!index) {
            state.SkipWithError("index failed");
            return;
        }
        auto bytes = zq::files::encode_database(index->directories);
        benchmark::DoNotOptimize(bytes.data());
        // The tree does not change between passes, so the count of the last pass can be multiplied
        // by the number of iterations below.
        files = index->file_count;
    }
    state.counters["files"] = static_cast<double>(files);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(files));
}
// The number of passes is fixed at three instead of being left to the library's own estimate.
BENCHMARK(index_tree)->Unit(benchmark::kMillisecond)->Iterations(3);

void mask_search(benchmark::State& state) {
    const auto& bytes = database();
    std::size_t matched = 0, records = 0;
    for (auto _ : state) {
        // Reset in each pass, so the counters reported at the end describe a single scan and not
        // the sum of all.
        matched = records = 0;
        zq::files::DatabaseScan scan(zq::files::DatabaseReader::over(bytes));
        while (auto item = scan.next()) {
            if (item->is_directory) continue;
            ++records;
            // The mask wants any one character and then a 9 after FILE. By the usual wildcard
            // rules file390.zip fits, while file930.zip does not, its second digit being 3.
            if (zq::files::match_mask(item->name, "FILE?9*.ZIP")) ++matched;
        }
        benchmark::DoNotOptimize(matched);
    }
    state.counters["records"] = static_cast<double>(records);
    state.counters["matched"] = static_cast<double>(matched);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(records));
}
BENCHMARK(mask_search)->Unit(benchmark::kMillisecond);

void keyword_search(benchmark::State& state) {
    const std::string& text = directory_text();
    std::size_t matched = 0, entries = 0;
    for (auto _ : state) {
        // Parsing is inside the loop, so the time covers reading the whole text into entries as
        // well as searching them.
        auto parsed = zq::files::parse_directory_text(
            std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
        matched = 0;
        entries = parsed.entries.size();
        for (const auto& entry : parsed.entries) {
            // The space after the number keeps 42420 to 42429 from matching, so at most one entry
            // can be found. The text has "number" in small letters, so a hit relies on contains()
            // ignoring case.
            if (entry.contains("NUMBER 4242 ")) ++matched;
        }
        benchmark::DoNotOptimize(matched);
    }
    state.counters["entries"] = static_cast<double>(entries);
    state.counters["matched"] = static_cast<double>(matched);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(keyword_search)->Unit(benchmark::kMillisecond);

}  // namespace
