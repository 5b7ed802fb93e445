/*
 * Stores the names a search listed as fixed 16-byte slots in a file and reads them back as
 * strings. create opens the file empty, add appends one slot per name, read_back rewinds and hands
 * the bytes to parse_match_list, and remove closes and deletes the file.
 */
#include "files/match_list.h"

#include <algorithm>
#include <array>
#include <cerrno>

#include "files/area_paths.h"
#include "platform/dos_error.h"
#include "platform/text.h"

namespace zq::files {

std::string match_list_name(int node_number) { return "TEMP" + std::to_string(node_number); }

// Steps slot by slot, so 40 bytes give two names and the last 8 bytes are ignored. A name ends at
// a NUL if its slot has one, otherwise at its trailing blanks.
std::vector<std::string> parse_match_list(std::span<const std::uint8_t> bytes) {
    std::vector<std::string> names;
    for (std::size_t at = 0; at + kMatchNameWidth <= bytes.size() && names.size() <= kMaxMatchNames;
         at += kMatchNameWidth) {
        std::string_view slot(reinterpret_cast<const char*>(bytes.data()) + at, kMatchNameWidth);
        slot = slot.substr(0, slot.find('\0'));
        names.emplace_back(platform::trim_trailing_blanks(slot));
    }
    return names;
}

bool match_list_holds(const std::vector<std::string>& names, std::string_view name) {
    return std::any_of(names.begin(), names.end(), [&](const std::string& each) { return platform::equal_ignoring_case(each, name); });
}

Result<MatchList, int> MatchList::create(const std::filesystem::path& path) {
    auto file = platform::share_open(
        path, {platform::Access::ReadWrite, platform::Share::DenyAll, platform::Create::Truncate}, 0660);
    if (!file) return fail(file.error());
    return MatchList(std::move(file.value()), path);
}

int MatchList::add(std::string_view name) {
    // Counted before the limit is tested and even if the write fails, so count() can exceed the
    // number of stored names; the 500th name is counted but not written.
    ++count_;
    if (count_ > kMaxMatchNames) return 0;
    std::array<std::uint8_t, kMatchNameWidth> slot;
    slot.fill(' ');
    // Longer names are cut to 16 bytes; shorter ones keep the blank fill behind them.
    std::copy_n(name.begin(), std::min(name.size(), kMatchNameWidth), slot.begin());
    auto written = file_.write(slot);
    if (!written) return written.error();
    return *written == slot.size() ? 0 : platform::dos_error_of(ENOSPC);
}

Result<std::vector<std::string>, int> MatchList::read_back() {
    auto start = file_.seek(0, platform::Origin::Begin);
    if (!start) return fail(start.error());
    std::vector<std::uint8_t> bytes((kMaxMatchNames + 1) * kMatchNameWidth);
    std::size_t length = 0;
    // A read may return fewer bytes than asked for, so it repeats until the end of the file or a
    // full buffer of 500 slots (8000 bytes).
    while (length < bytes.size()) {
        auto got = file_.read(std::span(bytes).subspan(length));
        if (!got) return fail(got.error());
        if (*got == 0) break;
        length += *got;
    }
    bytes.resize(length);
    // Back to the end, so that a later add appends instead of overwriting.
    auto end = file_.seek(0, platform::Origin::End);
    if (!end) return fail(end.error());
    return parse_match_list(bytes);
}

int MatchList::remove() {
    // The file is deleted even when closing failed; a delete error takes precedence over the close
    // error.
    int closed = file_.close();
    std::error_code error;
    std::filesystem::remove(path_, error);
    if (error) return platform::dos_error_of(error.value());
    return closed;
}

}  // namespace zq::files
