#pragma once
// ZQBBS_SCREEN: a file kept equal to the 4000 bytes of the local screen, in the layout of
// text-mode video memory, so that tests and monitors can read what the sysop sees. The file is
// opened once and rewritten in place whenever the screen changed since the last sync.
#include <cstdint>
#include <string>

#include "platform/result.h"
#include "platform/screen_buffer.h"

namespace zq::platform {

class ScreenFile {
public:
    // Creates the file (mode 0640: it shows what callers type, addresses and phone numbers
    // among it) or takes over an existing one, cut to 4000 bytes and closed to other users; the
    // error is the errno of the failed step.
    static Result<ScreenFile, int> open(const std::string& path);

    ScreenFile(ScreenFile&& other) noexcept;
    ScreenFile& operator=(ScreenFile&& other) noexcept;
    ScreenFile(const ScreenFile&) = delete;
    ScreenFile& operator=(const ScreenFile&) = delete;
    ~ScreenFile();

    // Writes the screen when its version moved; cheap when nothing changed. Returns false when
    // the write failed (it is tried again at the next sync).
    bool sync(const ScreenBuffer& screen);

private:
    explicit ScreenFile(int fd) : fd_(fd) {}

    int fd_ = -1;
    bool written_ = false;
    std::uint64_t written_version_ = 0;
};

}  // namespace zq::platform
