#pragma once

#include "bus/DaliProvider.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>

class ConnectButton;
class QComboBox;
class QLabel;
class QToolButton;

// The base of every provider that talks to one device chosen from a list of ports (serial ports, USB
// interfaces, bus servers). It keeps the ports of the last enumeration and the chosen port, shows a port
// chooser, a refresh button and a connect button, stores the port in its settings group and builds
// Connect, Disconnect and apply on four port operations that each kind fills in.
//
// A prototype and its clones share one port list: only the prototype enumerates; a clone refreshes
// through its prototype and fills its chooser from the prototype's list. GUI thread only.
class DaliComProviderBase : public DaliProvider
{
    Q_OBJECT

public:
    struct Port
    {
        Port() = default;
        // A null identifier becomes the name.
        explicit Port(const QString& name, const QVariant& id = QVariant());

        // What is stored and what opens the device: the identifier as text, or the name without one.
        QString Key() const;
        // The name, marked "(n/a)" while the port was not found by the last enumeration.
        QString ChooserText() const;
        // No name and no identifier: no port chosen.
        bool IsNone() const { return name.isEmpty() && id.isNull(); }

        QString name;
        QVariant id;
        bool available = true;
    };

    explicit DaliComProviderBase(QObject* parent = nullptr);

    bool Initialize() override;
    void AddToolbarControls(ProviderToolbar* toolbar) override;
    void RemoveToolbarControls() override;
    void SetConnectionStatus(DaliProvider::ConnectionStatus status) override;
    void LoadSettings(QSettings* settings) override;
    void SaveSettings(QSettings* settings) override;

    // The ports of the last enumeration (a clone's copy of its prototype's list) and the chosen port.
    const QList<Port>& Ports() const { return ports; }
    const Port& CurrentPort() const { return port; }

signals:
    void PortsUpdated();

public slots:
    // Opens the chosen port; without one, ConnectionError with the reason NoPortFailure and nothing is
    // opened.
    void Connect() override;
    void Disconnect() override;
    void apply() override;
    // Fills the chooser, then emits PortsUpdated.
    virtual void OnPortsUpdated();
    // A clone refreshes its prototype and copies its list; a prototype enumerates.
    void RefreshPorts();

protected slots:
    // The device went away while connected: "Interface lost", the connection closed, the ports listed
    // again. Nothing while not connected: a failed open reports ConnectionError itself.
    void OnInterfaceLost();

protected:
    virtual Port MakePort(const QString& key);
    // ConnectionError unless a kind can open. A kind that can tell why it failed says so with
    // SetConnectionFailure before it answers. Never called without a port.
    virtual DaliProvider::ConnectionStatus OpenConnection(const Port& port);
    virtual void CloseConnection();
    // Why a connect without a chosen port fails: "no port chosen", unless a kind knows that it could
    // list no port anyway.
    virtual QString NoPortFailure() const;
    // The serial ports of the system.
    virtual QList<Port> EnumeratePorts();
    // The port of the settings of older versions, which kept a COM port number under "COM" (default 1);
    // read only when no "Port" is stored. Kinds that never had COM ports answer no port.
    virtual Port LegacyPort(QSettings* settings);

    // The chooser lists the prototype's ports and selects the chosen one, adding it as "(n/a)" when the
    // last enumeration did not find it.
    void FillChooser();
    // Chooser and refresh button only while not connected.
    void EnablePortControls();
    // The serial ports as Port(port name): on Windows the "COM" ports, elsewhere every port the system
    // lists (ttyS0, ttyUSB0, ...).
    static QList<Port> SerialPorts();

    QList<Port> ports;
    Port port;
    ConnectButton* connectButton = nullptr; // tool-bar controls, null while there are none
    QToolButton* refreshButton = nullptr;
    QLabel* portLabel = nullptr;
    QComboBox* portComboBox = nullptr;

private:
    DaliComProviderBase* PortSource();
    Port ChooserPort() const;
};

Q_DECLARE_METATYPE(DaliComProviderBase::Port)
