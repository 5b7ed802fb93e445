#pragma once
// The communications area: a small block of memory that the nodes of one machine share, in POSIX
// shared memory named after the real path of the board's main directory (so boards on one machine
// stay apart, and nodes on other machines sharing the board's files do not see it).
//
//   offset  size  contents
//   0       8     activity code of slots 0-7 (the node on port p uses slot p - 1)
//   8       160   chat rings: 20 bytes per port at 8 + 20 * (p - 1)
//   168     7     signature "ZQ-BBS" and its terminating zero
//   175     160   read marks: 20 bytes per port at 175 + 20 * (p - 1)
//   335..         free for the other shared uses (at least 4096 bytes in all)
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace zq::chat {

// What a node tells the others in its activity byte.
enum class Activity : std::uint8_t {
    Free = 0,           // may be paged; set at each main-menu prompt, while waiting, at log-off and exit
    Refused = 1,        // refused the last chat request (the pager resets it on seeing it)
    Kept = 2,           // left alone by the main menu's reset; never written here
    LockedOut = 3,      // the caller locked chat requests out
    Busy = 4,           // entering a message, transferring a file, running a door
    Chatting = 0x80,    // 80h + k: paging the node of slot k, or in a chat with it
};

constexpr Activity chatting_with(int slot) { return static_cast<Activity>(0x80 | (slot & 7)); }
// Still in a conversation whose partner has left: 80h + 99, addressed to no node.
inline constexpr Activity kPartnerLeft = static_cast<Activity>(0xE3);
constexpr bool is_chatting(Activity code) { return (static_cast<std::uint8_t>(code) & 0x80) != 0; }

class CommunicationsArea {
public:
    static constexpr std::size_t kSize = 4096;
    static constexpr std::size_t kActivityOffset = 0;
    static constexpr std::size_t kRingOffset = 8;
    static constexpr std::size_t kSignatureOffset = 168;
    static constexpr std::size_t kReadMarkOffset = 175;
    static constexpr std::size_t kSlotBytes = 20;
    static constexpr int kSlots = 8;

    // Opens (creating when needed) the shared area of the board whose main directory is
    // board_directory (a host path); nullptr when shared memory is unavailable.
    static std::unique_ptr<CommunicationsArea> open_shared(const std::string& board_directory,
                                                           const std::string& name_override = {});
    // A private area in the heap, for tests and for nodes without shared memory.
    static std::unique_ptr<CommunicationsArea> open_private();

    ~CommunicationsArea();
    CommunicationsArea(const CommunicationsArea&) = delete;
    CommunicationsArea& operator=(const CommunicationsArea&) = delete;

    const std::string& name() const { return name_; }
    // The file behind the shared memory (for locks that must be as machine-local as the area);
    // empty for a private area.
    std::string object_path() const { return mapped_ ? "/dev/shm" + name_ : std::string(); }

    // Single bytes change under other nodes at any moment: every access is atomic.
    std::uint8_t byte(std::size_t offset) const;
    void set_byte(std::size_t offset, std::uint8_t value);

    Activity activity(int slot) const {
        return static_cast<Activity>(byte(kActivityOffset + static_cast<std::size_t>(slot & 7)));
    }
    void set_activity(int slot, Activity code) {
        set_byte(kActivityOffset + static_cast<std::size_t>(slot & 7), static_cast<std::uint8_t>(code));
    }
    // Sets the slot's code to desired only while it still holds expected: a code another node
    // owns is never overwritten on the strength of an older look at it. True when it was set.
    bool exchange_activity(int slot, Activity expected, Activity desired);

    // Character j (0-19) of the ring of the node on port, and its read marks (bit m: the node of
    // slot m has shown it).
    std::uint8_t ring_char(int port, int position) const;
    void set_ring_char(int port, int position, std::uint8_t character);
    std::uint8_t read_marks(int port, int position) const;
    void set_read_marks(int port, int position, std::uint8_t marks);
    // Several readers mark one byte at once: the bit is set with one atomic or.
    void mark_read(int port, int position, int reader_slot);

    // The byte of object_path() whose lock a running node holds for its port (1-8).
    static constexpr std::int64_t liveness_byte(int port) { return static_cast<std::int64_t>(kSize) + port; }
    // True while a node holds the slot of port (1-8); a slot whose node died holds whatever it
    // left behind and counts as free. A private area has no holders to ask: always true.
    bool slot_alive(int port) const;

    bool has_signature() const;
    void write_signature();
    // Zeroes the chat ring and read marks of the node on port (1-8).
    void clear_ring(int port);
    // Ring and read marks zeroed and activity code 0 (free): while waiting, at log-off and at exit.
    void clear_node(int port);

private:
    CommunicationsArea(std::uint8_t* base, bool mapped, std::string name);
    std::atomic_ref<std::uint8_t> at(std::size_t offset) const;

    std::uint8_t* base_;
    bool mapped_;
    std::string name_;
};

// The shared-memory name for a board directory: "/zqbbs-" and a hash of its real path.
std::string communications_area_name(const std::string& board_directory);

}  // namespace zq::chat
