#pragma once

#include "bus/link/QuenorTelegram.h"
#include "bus/link/UsbReport.h"
#include "emulators/dalisim/DaliBus.h"
#include "emulators/dalisim/DaliTrafficGenerator.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <vector>

class QLocalServer;
class QLocalSocket;

// How an emulated interface answers the opening key handshake.
enum class PebraKeyVariant {
    FirstKey,  // the challenge enciphered with the device key; the device key stays
    SecondKey, // the challenge enciphered with the link key; the link key is the session key from then on
    PlainEcho, // the challenge in plain; the device key stays
    Silent     // no answer; the device key stays
};
bool ParseKeyVariant(const QString& text, PebraKeyVariant& variant);
QString KeyVariantName(PebraKeyVariant variant);

// One emulated USB interface: serial number, mode, key variant, firmware.
struct EmulatedInterface {
    QString serial;
    PebraKeyVariant variant = PebraKeyVariant::FirstKey;
    bool bootloader = false;
    bool plugged = true;
    FirmwareInfo firmware;
    // bootloader: the firmware bytes received since the last start of a transfer
    QByteArray loaded;
    bool refuseFirmware = false;
    // bootloader faults: refuse only this data block (1 is the first, 0 none), answer the check word
    // query with a word that differs from the loaded file's, answer nothing at all, or go away when
    // this many data blocks have come (0 never)
    int refuseBlock = 0;
    bool wrongCheckWord = false;
    bool bootSilent = false;
    int unplugAfterBlocks = 0;
    // bootloader commands since the last opening block
    struct BootLog {
        int hello = 0, start = 0, blocks = 0, end = 0, check = 0, leave = 0;
        QByteArray lastBlock;
    } bootLog;
};

// The daemon behind the emulator socket: the interfaces, the simulated bus they share, the traffic of
// other senders, and one connection per open device. Everything runs on the thread of its event loop.
class PebraEmulator : public QObject
{
    Q_OBJECT

public:
    struct Options {
        QString socketPath;
        QStringList serials;
        std::vector<PebraKeyVariant> variants; // per serial; the last one repeats
        QStringList bootloaderSerials;
        int gearCount = 8;
        int deviceCount = 2;
        double trafficRate = 2.0; // exchanges per second; 0: none
        quint32 seed = 1;
        quint8 firmware[3] = {1, 2, 0};
    };

    explicit PebraEmulator(const Options& options, QObject* parent = nullptr);
    ~PebraEmulator() override;

    // Starts listening; false with a message when the socket cannot be made.
    bool Start(QString* error);
    // Carries out one control command ("help" lists them); the reply text and whether it succeeded.
    bool Execute(const QString& command, QString& reply);

    const std::vector<EmulatedInterface>& Interfaces() const { return interfaces; }

signals:
    void quitRequested();

private:
    struct Connection;

    void OnNewConnection();
    void OnReadyRead(Connection* connection);
    void OnDisconnected(Connection* connection);
    void OnTrafficTick();

    void HandleRequest(Connection* connection, const quint8 type, const QByteArray& payload);
    void HandleOutputReport(Connection* connection, const QByteArray& report);
    void HandleBootloaderBlock(Connection* connection, const UsbReport::Block& plain);
    void HandleSend(Connection* connection, const QuenorRequest& request);
    void SendBlock(Connection* connection, const UsbReport::Block& plain, bool encipher = true);
    void SendRaw(Connection* connection, const UsbReport::Block& block);
    void SendBusData(Connection* connection, quint8 subKind, const QuenorReport& report);
    void SendBusState(Connection* connection);
    // A transmission of the bus as every active session sees it; own is the session that sent it.
    void Publish(const DaliSim::DaliTransmission& transmission, Connection* own);
    void SetBusPowered(bool powered, bool systemFailure);
    void DropConnections(const QString& serial);
    EmulatedInterface* Find(const QString& serial);
    void SyncClock();

    Options options;
    std::vector<EmulatedInterface> interfaces;
    std::unique_ptr<QLocalServer> server;
    std::vector<std::unique_ptr<Connection>> connections;
    DaliSim::DaliBus bus;
    DaliSim::DaliTrafficGenerator traffic;
    QTimer trafficTimer;
    QElapsedTimer clock;
    bool systemFailure = false;
    quint64 droppedReports = 0;
    quint64 badMessages = 0;
};
