#pragma once

#include "bus/link/QuenorTelegram.h"
#include "bus/link/UsbReport.h"
#include "emulators/dalisim/DaliBus.h"
#include "emulators/dalisim/DaliWire.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <deque>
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

// One emulated USB interface: serial number, mode, key variant, firmware, bus line.
struct EmulatedInterface {
    // How much of the bus an interface tells its host: everything, or (a hung receive path) nothing once
    // it has taken a send, or not even that it took it.
    enum Mute { Speaking, MuteAfterAccepting, MuteEntirely };

    QString serial;
    PebraKeyVariant variant = PebraKeyVariant::FirstKey;
    bool bootloader = false;
    bool plugged = true;
    FirmwareInfo firmware;
    int line = 0; // index of its bus line
    Mute mute = Speaking;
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
    // normal work: when the control request 1 came (ms of the emulator's clock, -1 none); a 2 soon after
    // switches the interface into its bootloader mode
    qint64 bootRequestAt = -1;
    // bootloader commands since the last opening block
    struct BootLog {
        int hello = 0, start = 0, blocks = 0, end = 0, check = 0, leave = 0;
        QByteArray lastBlock;
    } bootLog;
};

// The daemon behind the emulator socket: the interfaces, the simulated bus lines they are on (one line
// that all share, or the interfaces dealt out over several lines in turn), each line's wire with the
// traffic of other senders, and one connection per open device. A line's frames reach its interfaces'
// hosts when they are over on the wire (real timing) or at once (fast timing), from one timer per line.
// Everything runs on the thread of its event loop.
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
        int eDaliCount = 0;     // eDALI controls on each line
        bool varied = false;    // the varied population of a grown installation on each line
        double deviationShare = 0; // share of the other senders' frames with bad timing
        double trafficRate = 2.0; // exchanges per second on each line; 0: none
        quint32 seed = 1;
        struct Version {
            quint8 major = 1, minor = 2, build = 0;
        };
        std::vector<Version> firmware{Version()}; // per serial; the last one repeats
        int lineCount = 1;
        DaliSim::WireTiming timing = DaliSim::WireTiming::Real;
    };
    // "x.y.z"; false when it is not three numbers of 0 to 255.
    static bool ParseVersion(const QString& text, Options::Version& version);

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
    struct Line;

    void OnNewConnection();
    void OnReadyRead(Connection* connection);
    void OnDisconnected(Connection* connection);
    void OnTrafficTick();
    // Hands the line's due frames to its interfaces, lets the others send when the wire is free, and sets
    // the line's timer for its next frame.
    void Deliver(Line& line);
    void ArmDelivery(Line& line);

    void HandleRequest(Connection* connection, const quint8 type, const QByteArray& payload);
    void HandleOutputReport(Connection* connection, const QByteArray& report);
    void HandleBootloaderBlock(Connection* connection, const UsbReport::Block& plain);
    void HandleSend(Connection* connection, const QuenorRequest& request);
    void SendBlock(Connection* connection, const UsbReport::Block& plain, bool encipher = true);
    void SendRaw(Connection* connection, const UsbReport::Block& block);
    void SendBusData(Connection* connection, quint8 subKind, const QuenorReport& report);
    void SendBusState(Connection* connection);
    // A transmission of a line as every active session on it sees it; own is the session that sent it.
    void Publish(const Line& line, const DaliSim::DaliTransmission& transmission, Connection* own);
    void SetBusPowered(bool powered, bool systemFailure);
    void DropConnections(const QString& serial);
    // The interface goes away from USB and comes back in its bootloader mode, as after the switch.
    void RestartInBootloader(const QString& serial);
    EmulatedInterface* Find(const QString& serial);
    Connection* FindConnection(int id);
    QString FramesText(const Line& line) const;

    Options options;
    std::vector<EmulatedInterface> interfaces;
    std::unique_ptr<QLocalServer> server;
    std::vector<std::unique_ptr<Connection>> connections;
    int nextConnectionId;
    std::vector<std::unique_ptr<Line>> lines;
    QTimer trafficTimer;
    QElapsedTimer clock;
    bool systemFailure = false;
    quint64 droppedReports = 0;
    quint64 badMessages = 0;
};
