#pragma once
// The open phone book of terminal mode: its header, and its pages read and written whole at their
// offsets. Every access goes through the shared-file wrappers, so disk faults are reported.
#include <cstdint>
#include <optional>
#include <string_view>

#include "formats/phone_book.h"
#include "platform/share_file.h"

namespace zq {
struct Node;
}

namespace zq::terminal {

inline constexpr std::string_view kPhoneBookName = "ZQ-BBS.PHN";

class PhoneBookFile {
public:
    // Opens the phone book in the main path for reading and writing; created (empty) when missing.
    static std::optional<PhoneBookFile> open(Node& node, bool& created);

    formats::PhoneBookHeader header;

    // Pages in the file (whole pages only; at least 1 once a page was written).
    std::int64_t page_count() const;
    bool read_header(Node& node);
    bool write_header(Node& node);
    bool read_page(Node& node, std::int64_t index, formats::PhonePage& page);
    bool write_page(Node& node, std::int64_t index, const formats::PhonePage& page);

private:
    explicit PhoneBookFile(platform::ShareFile file) : file_(std::move(file)) {}
    platform::ShareFile file_;
};

}  // namespace zq::terminal
