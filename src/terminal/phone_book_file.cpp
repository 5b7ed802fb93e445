/*
 * Keeps the phone book as a header followed by pages of fixed size, each found by its index. Reads
 * and writes move a whole block at a given offset, and a short transfer counts as a failure.
 */
#include "terminal/phone_book_file.h"

#include <filesystem>

#include "io/shared_access.h"
#include "node/node.h"

namespace zq::terminal {
namespace {

// The seek is checked first, so nothing is written at a wrong place when it fails.
bool write_at(Node& node, platform::ShareFile& file, std::int64_t offset, std::span<const std::uint8_t> bytes) {
    if (io::seek_shared(node, file, offset, platform::Origin::Begin) != offset) return false;
    return io::write_shared(node, file, bytes) == bytes.size();
}

bool read_at(Node& node, platform::ShareFile& file, std::int64_t offset, std::span<std::uint8_t> bytes) {
    if (io::seek_shared(node, file, offset, platform::Origin::Begin) != offset) return false;
    return io::read_shared(node, file, bytes) == bytes.size();
}

}  // namespace

std::optional<PhoneBookFile> PhoneBookFile::open(Node& node, bool& created) {
    std::error_code error;
    // Must be asked before the file is opened, because opening creates a missing one and it would
    // then always exist.
    created = !std::filesystem::exists(node.paths.to_host(node.config.bbs_path, kPhoneBookName), error);
    // Other nodes of the board may use the same phone book; each write is a whole page or header.
    auto file = io::open_shared(node, node.config.bbs_path, kPhoneBookName,
                                {platform::Access::ReadWrite, platform::Share::DenyNone, platform::Create::IfMissing});
    if (!file) return std::nullopt;
    return PhoneBookFile(std::move(*file));
}

std::int64_t PhoneBookFile::page_count() const {
    auto size = file_.size();
    // A new file is still empty, shorter than the header, and counts as having no pages.
    if (!size || *size < static_cast<std::int64_t>(formats::PhoneBookHeader::kSize)) return 0;
    // The division drops an incomplete page at the end: a header and two and a half pages give 2.
    return (*size - static_cast<std::int64_t>(formats::PhoneBookHeader::kSize)) /
           static_cast<std::int64_t>(formats::PhonePage::kSize);
}

bool PhoneBookFile::read_header(Node& node) {
    std::array<std::uint8_t, formats::PhoneBookHeader::kSize> bytes{};
    // The header is replaced only after a complete read; on failure it keeps its old values.
    if (!read_at(node, file_, 0, bytes)) return false;
    header = formats::PhoneBookHeader::decode(bytes);
    return true;
}

bool PhoneBookFile::write_header(Node& node) { return write_at(node, file_, 0, header.encode()); }

bool PhoneBookFile::read_page(Node& node, std::int64_t index, formats::PhonePage& page) {
    std::array<std::uint8_t, formats::PhonePage::kSize> bytes{};
    if (!read_at(node, file_, formats::phone_page_offset(index), bytes)) return false;
    page = formats::PhonePage::decode(bytes);
    return true;
}

// Writing at index page_count() adds a page to the file, which is how the directory grows.
bool PhoneBookFile::write_page(Node& node, std::int64_t index, const formats::PhonePage& page) {
    return write_at(node, file_, formats::phone_page_offset(index), page.encode());
}

}  // namespace zq::terminal
