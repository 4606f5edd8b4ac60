#include "bus/link/HidApiBackend.h"

#include <hidapi/hidapi.h>

#include <mutex>

namespace {

// The library's calls without a device (init, exit, enumerate, open) share its global state, its
// last error among it, and are not thread-safe; the server enumerates on its notification thread
// while the GUI thread scans and opens. Reads and writes of an open device need no lock.
std::mutex& LibraryLock()
{
    static std::mutex lock;
    return lock;
}

std::wstring WideOrEmpty(const wchar_t* text)
{
    return text ? std::wstring(text) : std::wstring();
}

class HidApiDevice : public HidDevice
{
public:
    explicit HidApiDevice(hid_device* d)
        : device(d)
    {
    }
    ~HidApiDevice() override
    {
        std::lock_guard<std::mutex> lock(LibraryLock());
        hid_close(device);
    }
    int Write(const unsigned char* data, size_t length) override { return hid_write(device, data, length); }
    int ReadTimeout(unsigned char* data, size_t length, int milliseconds) override
    {
        return hid_read_timeout(device, data, length, milliseconds);
    }
    int Read(unsigned char* data, size_t length) override { return hid_read(device, data, length); }
    int SetNonBlocking(bool nonBlocking) override { return hid_set_nonblocking(device, nonBlocking ? 1 : 0); }

private:
    hid_device* device;
};

} // namespace

int HidApiBackend::Init()
{
    std::lock_guard<std::mutex> lock(LibraryLock());
    return hid_init();
}

int HidApiBackend::Exit()
{
    std::lock_guard<std::mutex> lock(LibraryLock());
    return hid_exit();
}

std::vector<HidDeviceInfo> HidApiBackend::Enumerate(quint16 vendorId, quint16 productId)
{
    std::vector<HidDeviceInfo> list;
    std::lock_guard<std::mutex> lock(LibraryLock());
    hid_device_info* all = hid_enumerate(vendorId, productId);
    for (const hid_device_info* d = all; d; d = d->next) {
        HidDeviceInfo info;
        info.path = QByteArray(d->path ? d->path : "");
        info.vendorId = d->vendor_id;
        info.productId = d->product_id;
        info.serialNumber = WideOrEmpty(d->serial_number);
        info.releaseNumber = d->release_number;
        info.manufacturer = WideOrEmpty(d->manufacturer_string);
        info.product = WideOrEmpty(d->product_string);
        list.push_back(info);
    }
    hid_free_enumeration(all);
    return list;
}

std::unique_ptr<HidDevice> HidApiBackend::Open(quint16 vendorId, quint16 productId, const std::wstring& serial)
{
    std::unique_lock<std::mutex> lock(LibraryLock());
    hid_device* device = hid_open(vendorId, productId, serial.empty() ? nullptr : serial.c_str());
    lock.unlock();
    if (!device)
        return nullptr;
    return std::make_unique<HidApiDevice>(device);
}
