#pragma once
// Looking for text in what a test collected: counts, the text of the local screen, and gmock's
// matchers (::testing::HasSubstr prints the whole text when it is not found).
#include <gmock/gmock.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/screen_buffer.h"

namespace zq::testing {

// Occurrences of part in text that do not overlap.
inline std::size_t count_of(std::string_view text, std::string_view part) {
    std::size_t count = 0;
    if (part.empty()) return count;
    for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// The characters of length cells of a screen row from column on, as they stand.
inline std::string screen_text(const platform::ScreenBuffer& screen, int row, int column, int length) {
    std::string text;
    for (int at = 0; at < length; ++at) text += static_cast<char>(screen.cell(row, column + at) & 0xFF);
    return text;
}
inline int screen_attribute(const platform::ScreenBuffer& screen, int row, int column) {
    return screen.cell(row, column) >> 8;
}

// The characters of one row of the local screen, trailing blanks removed.
inline std::string screen_row(const platform::ScreenBuffer& screen, int row) {
    std::string text = screen_text(screen, row, 0, platform::ScreenBuffer::kColumns);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
    return text;
}

}  // namespace zq::testing
