#include "server/ServerHid.h"

namespace {

// (until the shared HID layer is in) no interfaces.
class SharedHidLayerBackend : public ServerHidBackend
{
public:
    QStringList Serials() override { return {}; }
    HidInterface* Open(const QString&) override { return nullptr; }
    void Close(HidInterface* handle) override { delete handle; }
    int Read(HidInterface*, int&, int&, QuenorTelegram&) override { return -1; }
    int Write(HidInterface*, const QuenorTelegram*, int, int) override { return -1; }
    bool UsesSecondKey(HidInterface*) override { return false; }
};

} // namespace

ServerHidBackend& DefaultServerHidBackend()
{
    static SharedHidLayerBackend backend;
    return backend;
}
