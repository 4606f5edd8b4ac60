#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <string>
#include <vector>

// One HID device as an enumeration lists it.
struct HidDeviceInfo {
    QByteArray path;
    quint16 vendorId = 0;
    quint16 productId = 0;
    std::wstring serialNumber;
    quint16 releaseNumber = 0;
    std::wstring manufacturer;
    std::wstring product;
};

// One open HID device. Read and write may run on two threads at once (a reader thread reads while
// another thread writes), as with the HID library itself; two readers or two writers are serialised.
class HidDevice
{
public:
    virtual ~HidDevice() = default;
    // data[0] is the report id; returns the bytes written or -1.
    virtual int Write(const unsigned char* data, size_t length) = 0;
    // One input report of at most length bytes: its size, 0 after the timeout (milliseconds, -1 waits
    // without end), -1 on an error or when the device is gone.
    virtual int ReadTimeout(unsigned char* data, size_t length, int milliseconds) = 0;
    // As ReadTimeout, waiting without end unless the device is in non-blocking mode.
    virtual int Read(unsigned char* data, size_t length) = 0;
    virtual int SetNonBlocking(bool nonBlocking) = 0;
    // Ends a ReadTimeout that waits on another thread at once with 0, or the next one to start; from any
    // thread. The HID library cannot be woken: its reads run until their timeout.
    virtual void CancelRead() {}
    virtual bool CanCancelRead() const { return false; }
};

// The HID library behind one interface: the system's HID devices through hidapi, or the emulated USB
// interfaces of pebra-emulator, chosen by the environment variable PEBRA_EMULATOR_SOCKET.
class HidAccess
{
public:
    static constexpr const char* EmulatorSocketVariable = "PEBRA_EMULATOR_SOCKET";

    virtual ~HidAccess() = default;
    virtual int Init() = 0;
    virtual int Exit() = 0;
    // Devices of the vendor and product (0 matches any), in the library's order.
    virtual std::vector<HidDeviceInfo> Enumerate(quint16 vendorId, quint16 productId) = 0;
    // The device with this serial number (an empty serial: the first one); null when it cannot be opened.
    virtual std::unique_ptr<HidDevice> Open(quint16 vendorId, quint16 productId, const std::wstring& serial) = 0;
    // "hidapi" or "emulator".
    virtual QString Name() const = 0;

    // The process's backend, chosen on first use: the emulator when PEBRA_EMULATOR_SOCKET is set and not
    // empty, hidapi otherwise. Thread-safe.
    static HidAccess& Instance();
    // A backend for the emulator socket at path, apart from the process's one (tests, tools).
    static std::unique_ptr<HidAccess> CreateEmulatorBackend(const QString& socketPath);
    static std::unique_ptr<HidAccess> CreateHidApiBackend();
};
