/*
 * Keeps the last ten LAN chat lines in a block of bytes the nodes of a machine share, along with
 * the last line sent from each port. A received line goes in through store(), which files it at
 * the write index and raises the count; lan_service() watches that count and reads the tag and
 * text back. Where no shared block can be opened, a private one takes its place and holds just
 * what this node itself received.
 */
#include "chat/lan_area.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

namespace zq::chat {

namespace {

constexpr std::array<const char*, kLanAreas> kAreaNames{"ZQBBS-CONF1", "ZQBBS-CONF2", "ZQBBS-CONF3", "ZQBBS-CONF4",
                                                         "ZQBBS-CONF5", "ZQBBS-CONF6", "ZQBBS-MAIN"};

// Several bytes change together: the nodes of the machine take turns under one lock on the
// shared object (held for a few copies only).
class AreaLock {
public:
    explicit AreaLock(const std::string& path) {
        if (path.empty()) return;
        // Each AreaLock opens the object anew and the lock belongs to that open description, so a
        // second AreaLock taken inside a first would wait forever. store() can call write_index()
        // because that takes no lock.
        fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (fd_ < 0) return;
        // Zeroed, as F_OFD_SETLKW requires l_pid to be 0.
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = 8192;
        lock.l_len = 1;
        while (::fcntl(fd_, F_OFD_SETLKW, &lock) != 0 && errno == EINTR) {
        }
    }
    ~AreaLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    AreaLock(const AreaLock&) = delete;
    AreaLock& operator=(const AreaLock&) = delete;

private:
    int fd_ = -1;
};

}  // namespace

LanArea::LanArea(std::unique_ptr<CommunicationsArea> block) : block_(std::move(block)) {
    AreaLock lock(block_->object_path());
    // The names and name numbers another machine's driver would have registered: the same on
    // every machine, so a tag means the same area everywhere.
    for (int a = 0; a < kLanAreas; ++a) {
        // Ten bytes at most, so a name cannot run into the next entry.
        for (std::size_t i = 0; i < 10; ++i) {
            std::uint8_t c = static_cast<std::uint8_t>(kAreaNames[static_cast<std::size_t>(a)][i]);
            block_->set_byte(static_cast<std::size_t>(10 * a) + i, c);
            if (c == 0) break;
        }
        block_->set_byte(70 + 2 * static_cast<std::size_t>(a), lan_area_tag(a));
        block_->set_byte(71 + 2 * static_cast<std::size_t>(a), 0);
    }
}

std::unique_ptr<LanArea> LanArea::open(const std::string& comm_name) {
    auto block = comm_name.empty() ? nullptr : CommunicationsArea::open_shared("", comm_name + "-lan");
    if (!block) block = CommunicationsArea::open_private();
    if (!block) return nullptr;
    return std::unique_ptr<LanArea>(new LanArea(std::move(block)));
}

std::uint16_t LanArea::name_number(int area) const {
    if (area < 0 || area >= kLanAreas) return 0;
    std::size_t at = 70 + 2 * static_cast<std::size_t>(area);
    return static_cast<std::uint16_t>(block_->byte(at) | block_->byte(at + 1) << 8);
}

std::uint8_t LanArea::write_index() const {
    std::uint8_t index = block_->byte(kWriteIndexOffset);
    // A byte outside 0-9 counts as 0, so store() cannot write past the ten lines.
    return index < kStoredLines ? index : 0;
}

void LanArea::store(const std::array<std::uint8_t, kLanLineBytes>& line) {
    AreaLock lock(block_->object_path());
    std::uint8_t index = write_index();
    std::size_t at = kLineOffset + kLanLineBytes * index;
    // Byte 0 is the tag and is filed apart, so the text moves down by one. Slot 9 starts at 94 +
    // 81 * 9 = 823 and ends at 903, just before the write index.
    for (std::size_t i = 1; i < kLanLineBytes; ++i) block_->set_byte(at + i - 1, line[i]);
    block_->set_byte(at + kLanLineBytes - 1, 0);
    block_->set_byte(kTagOffset + index, line[0]);
    block_->set_byte(kWriteIndexOffset, static_cast<std::uint8_t>((index + 1) % kStoredLines));
    // Raised last, since lan_service() reads the count without the lock and takes counted lines as
    // stored. It wraps from 255 to 0, and 256 is no multiple of ten, so the slot cannot be worked
    // out from it.
    block_->set_byte(kCountOffset, static_cast<std::uint8_t>(block_->byte(kCountOffset) + 1));
}

std::uint8_t LanArea::tag(int index) const { return block_->byte(kTagOffset + static_cast<std::size_t>(index % kStoredLines)); }

std::string LanArea::text(int index) const {
    AreaLock lock(block_->object_path());
    std::string text;
    std::size_t at = kLineOffset + kLanLineBytes * static_cast<std::size_t>(index % kStoredLines);
    for (std::size_t i = 0; i + 1 < kLanLineBytes; ++i) {
        std::uint8_t c = block_->byte(at + i);
        if (c == 0) break;
        text += static_cast<char>(c);
    }
    return text;
}

void LanArea::clear_lines() {
    AreaLock lock(block_->object_path());
    for (std::size_t i = 0; i < kLanLineBytes * kStoredLines; ++i) block_->set_byte(kLineOffset + i, 0);
}

void LanArea::keep_sent(LanSide side, int port, const std::array<std::uint8_t, kLanLineBytes>& line) {
    if (port < 1 || port > CommunicationsArea::kSlots) return;
    // For the sysop side of port 2 this is 1775 + 145 + 64 = 1984; the 81 bytes end at 2064, the
    // last byte of the slot.
    std::size_t at = (side == LanSide::Sysop ? kSysopSlotOffset : kCallerSlotOffset) +
                     kSlotBytes * static_cast<std::size_t>(port - 1) + kSlotLineOffset;
    for (std::size_t i = 0; i < kLanLineBytes; ++i) block_->set_byte(at + i, line[i]);
}

}  // namespace zq::chat
