#pragma once

#include "bus/IDaliCommunication.h"
#include "bus/ReceivedEntryQueue.h"

#include <QDateTime>

#include <atomic>
#include <memory>

class DaliLogEntry;
class ProviderToolbar;
class QDataStream;
class QSettings;

// The base of every bus interface: connection and bus status, the line it serves, its tool-bar part, its
// settings group (named by TypeName) and its creation from a prototype. Clones are QObject children of
// their prototype. GUI thread, except Send, SendEntry, IsConnected and IsFrameTypeSupported, which the
// script engine and the bus functions also call from their threads, and AddEntry, which reader threads
// call. The statuses and the line are atomics for them; the entry queue is swapped under a lock.
class DaliProvider : public IDaliCommunication
{
    Q_OBJECT

public:
    enum ConnectionStatus {
        NotConnected = 0,
        Connecting = 1,
        NoDeviceFound = 2,
        NoSuitableDeviceFound = 3,
        Connected = 4,
        ConnectionError = 5
    };
    Q_ENUM(ConnectionStatus)

    enum BusStatus { Unknown = 0, Idle = 1, Down = 2, Busy = 3, SystemFailure = 4 };
    Q_ENUM(BusStatus)

    explicit DaliProvider(QObject* parent = nullptr);

    SendResult Send(int frameKind, quint32 frame, int flags) override;
    bool IsFrameTypeSupported(int frameKind) override;
    bool IsConnected() override;

    virtual bool Initialize();
    virtual void Deinitialize();
    virtual void AddToolbarControls(ProviderToolbar* toolbar);
    virtual void RemoveToolbarControls();
    virtual QString DisplayName() const;
    // Names the settings group, the "Type" setting and the provider of log-file records.
    virtual QString TypeName() const = 0;
    // A raw-bit record of a log file; the base consumes the record's leading int32 and returns null.
    virtual DaliLogEntry* ReadRawEntryData(QDataStream& stream, const quint8* bytes, int bitCount,
                                           int frameType, const QDateTime& timestamp);
    // Any other command record; the base consumes the leading int32 and returns null.
    virtual DaliLogEntry* ReadEntryData(QDataStream& stream, int frameType, quint32 frame,
                                        const QDateTime& timestamp);
    virtual bool IsInitialized() const;
    // Emits ConnectionStatusChanged also when the value did not change. A status other than a failure
    // drops the reason of the last failure.
    virtual void SetConnectionStatus(DaliProvider::ConnectionStatus status);
    virtual void LoadSettings(QSettings* settings);
    virtual void SaveSettings(QSettings* settings);
    // A new, unconnected provider of the same kind with this one as QObject parent.
    virtual DaliProvider* Clone() = 0;

    // Stamps the provider's line on an entry without a line kind and hands it to the entry queue, which
    // owns it from then on. Any thread.
    void AddEntry(std::unique_ptr<DaliLogEntry> entry);
    // Where AddEntry puts entries: a queue of the provider's own until the configuration gives all its
    // providers one shared queue.
    std::shared_ptr<ReceivedEntryQueue> EntryQueue() const;
    void SetEntryQueue(std::shared_ptr<ReceivedEntryQueue> queue);
    // On a prototype: an initialised clone, or null on a clone or a failed Initialize. The clone is made
    // also when its own Initialize fails. failure, when given, is empty when both started, else says why
    // the one that failed did not (StartFailure, or that it gave no reason).
    DaliProvider* CreateInstance(QString* failure = nullptr);
    // On a prototype, with settings positioned in a provider group: null unless "Type" is TypeName.
    DaliProvider* CreateFromSettings(QSettings* settings);
    void Load(QSettings* settings);
    void Save(QSettings* settings);

    int GetConnectionStatus() const { return connectionStatus.load(); }
    int GetBusStatus() const { return busStatus.load(); }
    int Line() const { return line.load(); }
    void SetLine(int value) { line = value; }
    DaliProvider* Prototype() const { return prototype; }
    bool AutoConnect() const { return autoConnect; }
    // Why the provider is in its failure status, in words for the user ("no port chosen"); empty while
    // it is in no failure status or its kind could not tell. GUI thread.
    QString ConnectionFailure() const;
    // NoDeviceFound, NoSuitableDeviceFound and ConnectionError: a connect that did not connect.
    static bool IsConnectionFailure(int status);
    // Why the last Initialize failed, in words for the user: what is missing, where it was looked for and
    // what to change. Empty after an Initialize that succeeded, or when the kind could not tell. GUI thread.
    QString StartFailure() const { return startFailure; }

signals:
    void ConnectionStatusChanged(DaliProvider::ConnectionStatus status);
    void BusStatusChanged(DaliProvider::BusStatus status);

public slots:
    virtual void Connect();
    virtual void Disconnect();
    // Takes over the choices of the tool-bar controls without connecting.
    virtual void apply();

protected:
    // Says why the connect under way fails; the failure status set next keeps it. GUI thread.
    void SetConnectionFailure(const QString& reason) { connectionFailure = reason; }
    // Says why Initialize fails (empty: it did not).
    void SetStartFailure(const QString& reason) { startFailure = reason; }

    std::atomic<int> connectionStatus{NotConnected};
    std::atomic<int> busStatus{Unknown};
    std::atomic<int> line{0}; // 0: none
    DaliProvider* prototype = nullptr; // not owned; null for a prototype
    bool initialized = false;
    bool autoConnect = true;

private:
    EntryQueueHolder entryQueue;
    QString connectionFailure;
    QString startFailure;
};

Q_DECLARE_METATYPE(DaliProvider::BusStatus)
Q_DECLARE_METATYPE(DaliProvider::ConnectionStatus)
