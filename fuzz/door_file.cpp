// Any drop file a door (or anything else) left behind: the resume reader must never crash, and
// what it accepts must be a plausible caller at a known rate.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/door_resume.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto resume = zq::core::parse_door_file(text);
    if (!resume) return 0;
    if (resume->caller_name.empty() || resume->caller_name.size() > zq::core::kMaxResumedName) std::abort();
    for (char c : resume->caller_name) {
        bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!letter && c != ' ' && c != '-') std::abort();
    }
    if (resume->rate == 0 || resume->rate > 0xFFFF || resume->rate_index < 0 || resume->rate_index > 6) std::abort();
    return 0;
}
