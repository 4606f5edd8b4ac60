#pragma once

#include "bus/DaliAccessDaliProviderBase.h"

// The provider of the other vendor's DALI bus server ("DALI Access BusServer"). Its ports are the bus
// server's (USB1 = bus-server port 1024 up to USB256 = 1279, as far as the server answers a probe),
// followed by the system's serial ports.
class DaliBusAccessDaliProvider : public DaliAccessDaliProviderBase
{
    Q_OBJECT

public:
    static constexpr int FirstBusServerPort = 1024;
    static constexpr int LastBusServerPort = 1279;

    explicit DaliBusAccessDaliProvider(QObject* parent = nullptr);

    // The kinds Send sends: DALI, eDALI, DSI and DALI-2 frames.
    bool IsFrameTypeSupported(int frameKind) override;
    // Makes the access (which loads the library); false when no library was found.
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

private:
    int comType = 1; // stored as "ComType"; nothing else reads it
};
