/*
 * Gives the nodes of a board a common block of bytes, held in POSIX shared memory, or on the heap
 * for a private area. The shared object's name is derived from the board directory unless an
 * override is given, so nodes started on the same directory meet in the same object. Each port
 * from 1 to kSlots has an activity byte, a ring of characters and a byte of read marks for each
 * ring position. Access goes through atomic bytes, because other processes may change them at any
 * moment.
 */
#include "node/communications_area.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/liveness_lock.h"

namespace zq::chat {

namespace {
constexpr char kSignature[] = "ZQ-BBS";

// The result becomes part of the object's name: with another constant or order of steps, nodes
// running old and new code would open different areas.
std::uint64_t fnv1a(std::string_view text) {
    std::uint64_t h = 1469598103934665603ULL;
    // As unsigned char, a byte above 127 is not sign-extended, which would change the upper bits
    // of h.
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ULL;
    }
    return h;
}
}  // namespace

std::string communications_area_name(const std::string& board_directory) {
    std::error_code ec;
    // Different spellings of one directory, through links or "..", come out as the same key. If
    // the path cannot be resolved, the text as given is used.
    std::filesystem::path real = std::filesystem::weakly_canonical(board_directory, ec);
    std::string key = ec ? board_directory : real.string();
    char name[48];
    std::snprintf(name, sizeof name, "/zqbbs-%016llx", static_cast<unsigned long long>(fnv1a(key)));
    return name;
}

CommunicationsArea::CommunicationsArea(std::uint8_t* base, bool mapped, std::string name)
    : base_(base), mapped_(mapped), name_(std::move(name)) {}

CommunicationsArea::~CommunicationsArea() {
    // base_ came from mmap or from calloc, and each has to be released in its own way.
    if (mapped_)
        munmap(base_, kSize);
    else
        std::free(base_);
}

std::unique_ptr<CommunicationsArea> CommunicationsArea::open_shared(const std::string& board_directory,
                                                                    const std::string& name_override) {
    std::string name = name_override.empty() ? communications_area_name(board_directory) : name_override;
    // front() needs a non-empty name, which holds here: an empty override has been replaced by the
    // derived name.
    if (name.front() != '/') name.insert(name.begin(), '/');
    int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0660);
    if (fd < 0) return nullptr;
    struct stat st{};
    // A new object has size 0; growing it zero-fills, and a larger existing one is left alone.
    if (fstat(fd, &st) != 0 || (st.st_size < static_cast<off_t>(kSize) && ftruncate(fd, kSize) != 0)) {
        close(fd);
        return nullptr;
    }
    void* p = mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    // The mapping stays valid after the descriptor is closed.
    close(fd);
    if (p == MAP_FAILED) return nullptr;
    return std::unique_ptr<CommunicationsArea>(new CommunicationsArea(static_cast<std::uint8_t*>(p), true, name));
}

std::unique_ptr<CommunicationsArea> CommunicationsArea::open_private() {
    // calloc zeroes the block, so a private area starts out like a newly made shared one.
    auto* p = static_cast<std::uint8_t*>(std::calloc(kSize, 1));
    if (p == nullptr) return nullptr;
    return std::unique_ptr<CommunicationsArea>(new CommunicationsArea(p, false, {}));
}

std::atomic_ref<std::uint8_t> CommunicationsArea::at(std::size_t offset) const {
    // The clamp keeps the reference inside the block; callers that must ignore a bad offset test
    // it themselves first.
    return std::atomic_ref<std::uint8_t>(base_[offset < kSize ? offset : kSize - 1]);
}

std::uint8_t CommunicationsArea::byte(std::size_t offset) const {
    return offset < kSize ? at(offset).load(std::memory_order_relaxed) : 0;
}

void CommunicationsArea::set_byte(std::size_t offset, std::uint8_t value) {
    if (offset < kSize) at(offset).store(value, std::memory_order_relaxed);
}

bool CommunicationsArea::exchange_activity(int slot, Activity expected, Activity desired) {
    auto old = static_cast<std::uint8_t>(expected);
    // Compare and store are one atomic step, so of two nodes trying the same change only one gets
    // true. The mask wraps the slot into 0-7, so 8 would mean slot 0.
    return at(kActivityOffset + static_cast<std::size_t>(slot & 7))
        .compare_exchange_strong(old, static_cast<std::uint8_t>(desired));
}

namespace {
std::size_t ring_offset(std::size_t base, int port, int position) {
    // Out-of-range ports and positions land on offsets past the area, which read as 0 and are not written.
    if (port < 1 || port > CommunicationsArea::kSlots || position < 0 ||
        position >= static_cast<int>(CommunicationsArea::kSlotBytes))
        return CommunicationsArea::kSize;
    // Ports count from 1 and positions from 0: port 3, position 5 is base + 2 * kSlotBytes + 5.
    return base + static_cast<std::size_t>(port - 1) * CommunicationsArea::kSlotBytes + static_cast<std::size_t>(position);
}
}  // namespace

std::uint8_t CommunicationsArea::ring_char(int port, int position) const {
    std::size_t offset = ring_offset(kRingOffset, port, position);
    // The ring and mark accessors use the default sequentially consistent order, unlike byte and
    // set_byte: a node that sees a mark also sees the character stored before it.
    return offset < kSize ? at(offset).load() : 0;
}

void CommunicationsArea::set_ring_char(int port, int position, std::uint8_t character) {
    std::size_t offset = ring_offset(kRingOffset, port, position);
    if (offset < kSize) at(offset).store(character);
}

std::uint8_t CommunicationsArea::read_marks(int port, int position) const {
    std::size_t offset = ring_offset(kReadMarkOffset, port, position);
    return offset < kSize ? at(offset).load() : 0;
}

void CommunicationsArea::set_read_marks(int port, int position, std::uint8_t marks) {
    std::size_t offset = ring_offset(kReadMarkOffset, port, position);
    if (offset < kSize) at(offset).store(marks);
}

void CommunicationsArea::mark_read(int port, int position, int reader_slot) {
    std::size_t offset = ring_offset(kReadMarkOffset, port, position);
    // Reader slot 2 sets bit value 4. fetch_or keeps the marks of readers that arrive together,
    // where a separate load and store could lose one.
    if (offset < kSize) at(offset).fetch_or(static_cast<std::uint8_t>(1u << (reader_slot & 7)));
}

bool CommunicationsArea::slot_alive(int port) const {
    // A private area is not shared with other processes, so there is no claim to look up.
    if (!mapped_) return true;
    return platform::liveness_claimed(object_path(), liveness_byte(port));
}

bool CommunicationsArea::has_signature() const {
    // sizeof counts the terminating zero, so 7 bytes are compared, and write_signature stores the
    // same 7.
    for (std::size_t i = 0; i < sizeof kSignature; ++i)
        if (byte(kSignatureOffset + i) != static_cast<std::uint8_t>(kSignature[i])) return false;
    return true;
}

void CommunicationsArea::write_signature() {
    for (std::size_t i = 0; i < sizeof kSignature; ++i)
        set_byte(kSignatureOffset + i, static_cast<std::uint8_t>(kSignature[i]));
}

void CommunicationsArea::clear_ring(int port) {
    if (port < 1 || port > kSlots) return;
    std::size_t slot = static_cast<std::size_t>(port - 1);
    // The bytes are cleared one at a time, so another node may see a ring that is only partly
    // cleared.
    for (std::size_t i = 0; i < kSlotBytes; ++i) {
        set_byte(kRingOffset + slot * kSlotBytes + i, 0);
        set_byte(kReadMarkOffset + slot * kSlotBytes + i, 0);
    }
}

void CommunicationsArea::clear_node(int port) {
    if (port < 1 || port > kSlots) return;
    clear_ring(port);
    // Activity is indexed by slot, which is one less than the port.
    set_activity(port - 1, Activity::Free);
}

}  // namespace zq::chat
