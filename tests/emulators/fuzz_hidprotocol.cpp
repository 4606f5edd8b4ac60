// Bytes from a socket peer: message framing and the payload readers of the emulator protocol.
#include "bus/link/HidEmulatorProtocol.h"

using namespace HidEmulatorProtocol;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray buffer(reinterpret_cast<const char*>(data), int(size));
    Message message;
    while (TakeMessage(buffer, message) == TakeResult::Complete) {
        std::vector<HidDeviceInfo> devices;
        DecodeDeviceList(message.payload, devices);
        PayloadReader reader(message.payload);
        reader.U16();
        reader.U16();
        reader.String();
        reader.U8();
    }
    return 0;
}
