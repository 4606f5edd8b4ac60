#pragma once

#include "bus/DaliComProviderBase.h"
#include "bus/IManchesterSender.h"
#include "bus/IPebraBootloaderHost.h"
#include "bus/link/FirmwareInfo.h"
#include "bus/link/QuenorTelegram.h"

#include <QMap>
#include <QReadWriteLock>

#include <atomic>
#include <memory>

class IPebraCommunication;
class PebraBootloader;
class QAction;
class QThread;
class QueryThread;

// The provider of the USB DALI interface. It reaches the interface through an IPebraCommunication, lists
// the interfaces as ports named "USB<n> (<serial>)" (the numbers kept in the settings), opens one with a
// reader thread, sends frames and raw bit patterns and waits up to 500 ms for each outcome, shows the
// firmware version on its info button and logs connect, disconnect and loss of the interface. Its
// firmware updater loads the newest firmware file into the open interface (from the info button) or into
// an interface that waits in bootloader mode ("Try to recover interface" in the connect button's menu);
// the updater reaches the provider only on the GUI thread, through IPebraBootloaderHost.
//
// Threads: Send and SendManchester come from any thread (the GUI, scripts, bus functions); the reader's
// answer lock lets one send per interface wait at a time. The reader and the handle are read by senders
// under readerLock, which CloseConnection takes for writing only after it has woken every waiting send.
// Everything else runs on the GUI thread; the reader's signals arrive there queued.
class PebraProvider : public DaliComProviderBase, public IManchesterSender, public IPebraBootloaderHost
{
    Q_OBJECT
    Q_INTERFACES(IManchesterSender)

public:
    enum { AnswerTimeoutMs = 500, MinimumBits = 4, MaximumBits = 40 };

    // The communication is not owned and must outlive the provider.
    PebraProvider(QObject* parent, IPebraCommunication* communication);
    ~PebraProvider() override;

    SendResult Send(int frameKind, quint32 frame, int flags) override;
    bool IsFrameTypeSupported(int frameKind) override;
    void AddToolbarControls(ProviderToolbar* toolbar) override;
    void RemoveToolbarControls() override;
    QString DisplayName() const override;
    QString TypeName() const override;
    DaliLogEntry* ReadRawEntryData(QDataStream& stream, const quint8* bytes, int bitCount, int frameType,
                                   const QDateTime& timestamp) override;
    DaliLogEntry* ReadEntryData(QDataStream& stream, int frameType, quint32 frame, const QDateTime& timestamp) override;
    virtual bool IsFirmwareUpdateSupported() const;

    bool IsManchesterSupported() override { return true; }
    int MinimumBitCount() override { return MinimumBits; }
    int MaximumBitCount() override { return MaximumBits; }
    bool SendManchester(const quint8* bits, int bitCount) override;

    // The request part of a frame send; false for a frame kind the interface cannot send.
    static bool BuildFrameRequest(int frameKind, quint32 frame, int flags, bool new25BitForm, QuenorRequest& request);
    // The request part of a raw bit pattern; false outside 4 to 40 bits.
    static bool BuildManchesterRequest(const quint8* bits, int bitCount, QuenorRequest& request);
    // The SendResult of a tracker outcome.
    static SendResult ResultOfOutcome(int outcome, quint8 answerByte);
    // Why the port could not be opened, for an IPebraCommunication::OpenFailure.
    static QString OpenFailureText(int failure, const QString& portName);

    // What the info button shows.
    struct InfoButtonState
    {
        bool visible = false;
        QString text;
        QString toolTip;
        QString iconPath; // empty: no icon
    };
    // From the reader's description, whether a reader runs, the interface's firmware, the version of the
    // firmware file that an update would load (0.0.0: none) and the provider's abilities.
    static InfoButtonState InfoButton(const QString& versionText, bool hasReader, const FirmwareInfo& interface,
                                      const FirmwareInfo& file, bool eDali, bool updateSupported);

    const QString& VersionText() const { return versionText; }
    int Handle() const { return handle; }
    // The version of the firmware file an update would load; 0.0.0 while there is none.
    FirmwareInfo FirmwareFileVersion() const;

    // IPebraBootloaderHost
    QString BootloaderPortSerial() const override;
    void SelectBootloaderPort(const QString& serial) override;
    void UpdateControlsAfterFirmwareUpdate() override;
    bool SendBootloaderControlRequest(int code) override;
    bool ReconnectAfterFirmwareUpdate() override;

public slots:
    void Connect() override;
    void OnReceivedVersion(const QString& version, const QString& description);
    void OnBusStatusChanged(DaliProvider::BusStatus status);
    void OnThreadError();
    void UpdateInfoButton();
    void OnInfoButtonClicked();
    void OnUpdateLostInterfaces();
    void OnBootloaderClosePort();
    void OnCriticalMessage(const QString& message);

protected:
    Port MakePort(const QString& key) override;
    DaliProvider::ConnectionStatus OpenConnection(const Port& port) override;
    void CloseConnection() override;
    QList<Port> EnumeratePorts() override;
    // USB interfaces never had COM numbers.
    Port LegacyPort(QSettings* settings) override;

    // The number of an interface: kept in "pebra/KnownInterfaces" of the settings store; a new interface
    // gets the highest number so far plus 1. A clone asks its prototype.
    int KnownNumber(const QString& identifier);
    // Replaces the firmware updater (tests answer its questions) and reads its file's version.
    void UseBootloader(std::unique_ptr<PebraBootloader> replacement);
    // Shows what the firmware update reports; tests answer it.
    virtual void ShowCriticalMessage(const QString& message);

    IPebraCommunication* const communication;
    int handle = 0;
    std::atomic<bool> eDaliSupported{false};
    Port openedPort;
    QThread* thread = nullptr;
    QueryThread* queryThread = nullptr;
    QAction* infoAction = nullptr;
    QAction* recoverAction = nullptr; // in the connect button's menu while a firmware file is known
    QString versionText;
    std::unique_ptr<PebraBootloader> bootloader;
    std::unique_ptr<QMap<QString, int>> knownInterfaces;

private:
    // Stops and deletes the reader after every waiting send has finished; no entries, no signals.
    void StopReader();
    // Arms the reader's answer tracker, writes the send request and waits for its outcome (a
    // QueryThread::Outcome), or answers why nothing went out; one send per interface at a time.
    int Transmit(const QuenorTelegram& telegram, int flags, quint8& answerByte);

    QReadWriteLock readerLock; // over queryThread and handle, for the senders
    quint64 readerGeneration = 0; // tells the signals of a reader that has gone from those of the current one
};
