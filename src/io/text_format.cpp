/*
 * Formats in two passes: a stack buffer serves short texts, and the length it reports sizes the
 * string for longer ones.
 */
#include "io/text_format.h"

#include <cstdarg>
#include <cstdio>

namespace zq::io {

std::string format_text(const char* format, ...) {
    char small[256];
    va_list arguments;
    va_start(arguments, format);
    va_list again;
    // The first vsnprintf uses up its argument list, so a second pass needs its own copy.
    va_copy(again, arguments);
    int length = std::vsnprintf(small, sizeof small, format, arguments);
    va_end(arguments);
    std::string text;
    if (length < 0) {
        va_end(again);
        return text;
    }
    // The length excludes the closing NUL: 255 characters fit here, 256 do not.
    if (static_cast<std::size_t>(length) < sizeof small) {
        text.assign(small, static_cast<std::size_t>(length));
    } else {
        text.resize(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(text.data(), text.size(), format, again);
        text.resize(static_cast<std::size_t>(length));
    }
    va_end(again);
    return text;
}

}  // namespace zq::io
