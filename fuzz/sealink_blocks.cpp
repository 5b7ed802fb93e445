// Feeds arbitrary line bytes to the SeaLink block reader, taking or passing each block as the
// first input byte's bits say, and decodes every good block as a block 0.
#include <cstddef>
#include <cstdint>

#include "transfer/sealink_block.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using zq::transfer::SealinkBlockReader;
    using zq::transfer::SealinkFileHeader;
    if (size < 1) return 0;
    SealinkBlockReader reader;
    reader.set_crc(data[0] & 1);
    unsigned choices = data[0];
    for (std::size_t i = 1; i < size; ++i) {
        switch (reader.feed(data[i])) {
            case SealinkBlockReader::Event::Header:
                if (choices & 2) reader.take_block();
                else reader.pass_block();
                choices = ((choices >> 1) | (choices << 7)) & 0xFF;
                break;
            case SealinkBlockReader::Event::Block: {
                auto header = SealinkFileHeader::decode(reader.data());
                if (header.name.size() > SealinkFileHeader::kNameWidth || header.program.size() > SealinkFileHeader::kProgramWidth)
                    __builtin_trap();
                (void)zq::transfer::sealink_answer_block(header.length, reader.number());
                break;
            }
            default:
                break;
        }
    }
    return 0;
}
