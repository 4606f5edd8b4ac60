// Blocks from a device, 64 bytes each, in any order: the reassembly must never read or write outside
// its record, and every complete event must keep the record's limits.
#include "bus/link/UsbReport.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    UsbReport::Assembler assembler;
    for (size_t offset = 0; offset + UsbReport::BlockSize <= size; offset += UsbReport::BlockSize) {
        UsbReport::Block block;
        std::memcpy(block.data(), data + offset, UsbReport::BlockSize);
        if (assembler.Add(block) == UsbReport::Assembler::Result::Complete) {
            const QuenorReport& r = assembler.Report();
            if (r.bitCount > QuenorTelegram::MaxBits || r.timingCount > QuenorTelegram::MaxTimings)
                std::abort();
        }
        quint8 kind, code;
        QuenorRequest request;
        UsbReport::ParseRequestBlock(block, kind, code, request);
    }
    return 0;
}
