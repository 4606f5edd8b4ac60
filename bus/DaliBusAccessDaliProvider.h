#pragma once

#include "bus/DaliAccessDaliProviderBase.h"

// The provider of the other vendor's DALI bus server ("DALI Access BusServer"). Its ports are the bus
// server's (USB1 = bus-server port 1024 up to USB256 = 1279, as far as the server answers a probe),
// followed by the system's serial ports when the access library opens serial ports.
class DaliBusAccessDaliProvider : public DaliAccessDaliProviderBase
{
    Q_OBJECT

public:
    static constexpr int FirstBusServerPort = 1024;
    static constexpr int LastBusServerPort = 1279;
    // Whether the access library opens the system's serial ports besides the bus server's. The vendor's
    // Windows library does; the library loaded here (libDaliBusAccess.so, built in emulators/busaccess)
    // opens bus-server ports only and answers 0 for any other number, so a serial port would be offered
    // that can never connect. Its interface has no call that lists its ports.
    static constexpr bool LibraryOpensSerialPorts = false;

    explicit DaliBusAccessDaliProvider(QObject* parent = nullptr);

    // The kinds Send sends: DALI, eDALI, DSI and DALI-2 frames.
    bool IsFrameTypeSupported(int frameKind) override;
    // Makes the access (which loads the library); false when no library was found, and StartFailure says
    // which files were looked for and which registry values name their folders. Once the access exists,
    // true.
    bool Initialize() override;
    QString DisplayName() const override;
    QString TypeName() const override;
    void LoadSettings(QSettings* settings) override;
    void SaveSettings(QSettings* settings) override;
    DaliProvider* Clone() override;

    // "USB<n>" gives n + 1023; other names as the base.
    int PortNumberFromName(const QString& port) const override;
    QString PortName(int number) const override;
    // Folds the kind of data into bits 24 to 26 of the word before it is decoded.
    void OnDllData(int word, int type) override;

    int ComType() const { return comType; }

protected:
    QList<Port> EnumeratePorts() override;
    // The serial port of older settings ("COM"), or no port when the library opens no serial port.
    Port LegacyPort(QSettings* settings) override;

private:
    int comType = 1; // stored as "ComType"; nothing else reads it
};
