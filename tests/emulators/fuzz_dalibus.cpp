// Arbitrary forward frames of any length on a populated bus: no unit may misbehave on any frame.
#include "emulators/dalisim/DaliBus.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static DaliSim::DaliBus* bus = [] {
        auto* b = new DaliSim::DaliBus(1);
        b->Populate(6, 2, 1);
        return b;
    }();
    size_t i = 0;
    while (i < size) {
        const int bits = data[i++] % 41;
        const size_t bytes = size_t((bits + 7) / 8);
        if (i + bytes > size)
            break;
        bus->AdvanceTo(bus->Now() + (data[i - 1] & 0x80 ? 200000 : 20000));
        bus->Send(data + i, bits, 1 + data[i - 1] % 5, true);
        i += bytes;
    }
    return 0;
}
