#pragma once

#include "bus/DaliProvider.h"
#include "bus/ProviderKinds.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <mutex>

class ForwardProvider;
class QSettings;
class ReceivedEntryQueue;

// Owns every provider of the analyzer: one prototype per kind, and the configured providers of multi
// mode (clones of the prototypes, each on a bus line). In single mode the selected single provider is
// the bus interface; in multi mode the provider of the active line is. Sends of the tool windows,
// scripts and bus functions go through the forwarding provider, which picks that provider at each call.
//
// Threads: everything is changed on the GUI thread. The forwarding provider reads the mode, the active
// line, the single provider and the configured list from script and worker threads, so those four are
// kept under `stateMutex` and worker threads see either the old or the new configuration, never a half
// edit. Providers are never destroyed before the configuration, so a provider picked under the lock stays
// valid while a worker sends through it. The hooked providers' status signals are re-emitted on the
// thread that emitted them; their entries all go into one shared queue that the main window drains.
class ProviderConfiguration : public QObject
{
    Q_OBJECT

public:
    // Lines of multi mode are 1 to MaxLine; 0 is no line.
    static constexpr int MaxLine = 16;
    // A provider configuration file holding more configured providers than this is refused.
    static constexpr int MaxImportedProviders = 64;
    // And so is one larger than this, in bytes.
    static constexpr qint64 MaxImportFileSize = 1024 * 1024;

    // The analyzer's provider kinds (ProviderKinds()).
    ProviderConfiguration();
    // Other kinds, in prototype order.
    explicit ProviderConfiguration(const QList<ProviderFactory>& kinds);
    ~ProviderConfiguration() override;

    // Builds and hooks the prototypes, registers them as readers of their log-file records and loads
    // the settings. Once.
    void Initialize(QSettings* settings);
    void LoadSettings(QSettings* settings);
    // Writes nothing before Initialize.
    void SaveSettings(QSettings* settings);
    // A provider configuration file (.prc, INI format). The import checks the whole file before it
    // changes anything: a file that cannot be read, is not a provider configuration or holds a value that
    // this program cannot take is refused, the message says why and the configuration stays as it was.
    // The caller connects the auto-connect providers afterwards.
    bool ImportFile(const QString& fileName, QString* errorMessage = nullptr);
    // Replaces the file's content with the configuration.
    bool ExportFile(const QString& fileName, QString* errorMessage = nullptr);

    void ConnectAutoConnectProviders();
    // A new hooked instance of the kind, not yet in the configured list; null for an unknown kind, a
    // prototype that cannot start, or an instance that cannot (it could never connect). failure, when
    // given, then says why in words for the user; empty when the instance started.
    DaliProvider* CreateProvider(const QString& typeName, QString* failure = nullptr);

    IDaliCommunication* GetForwardProvider() const;
    QList<DaliProvider*> GetPrototypes() const;
    QList<DaliProvider*> GetOfferedProviders() const;
    QList<DaliProvider*> GetConfiguredProviders() const;
    void UpdateOfferedProviders();
    void NotifyListUpdated();

    // Edits of the configured list (the configuration dialog); call NotifyListUpdated after them. A
    // provider taken out of the list stays alive until the configuration goes: a worker thread may still
    // be sending through it.
    void AppendConfiguredProvider(DaliProvider* provider);
    void ReplaceConfiguredProvider(int index, DaliProvider* provider);
    void RemoveConfiguredProvider(int index);
    void MoveConfiguredProvider(int from, int to);

    bool IsMultiMode() const;
    void SetMultiMode(bool on);
    int ActiveLine() const;
    // The line selector's choice; emits activeLineChanged() when the line changed.
    void SetActiveLine(int line);
    DaliProvider* SingleProvider() const;
    void SetSingleProvider(DaliProvider* provider);
    bool IsAutoConnect() const { return autoConnect; }
    bool IsInitialized() const { return initialized; }

    // The provider that sends go to now. Any thread.
    DaliProvider* CurrentProvider() const;
    DaliProvider* GetProviderOfLine(int line) const;
    bool IsLineUsed(int line) const;
    QList<int> GetUsedLines() const;
    bool IsFrameTypeSupported(int frameKind) const;

    // Where every hooked provider puts its entries; each item names the provider that made it.
    std::shared_ptr<ReceivedEntryQueue> EntryQueue() const { return entryQueue; }

signals:
    void listUpdated();
    void initializationFinished();
    void multiModeChanged();
    void activeLineChanged();
    // Before the single provider is replaced.
    void singleProviderChanging(DaliProvider* oldProvider, DaliProvider* newProvider);
    // Emitted on the thread on which the provider emitted its own signal.
    void ConnectionStatusChanged(DaliProvider* provider, DaliProvider::ConnectionStatus status);
    void BusStatusChanged(DaliProvider* provider, DaliProvider::BusStatus status);

private:
    void CreatePrototypes();
    void HookProvider(DaliProvider* provider);
    DaliProvider* FindPrototype(const QString& typeName) const;
    bool CheckImport(QSettings& file, const QString& shown, QString* errorMessage) const;

    QList<ProviderFactory> kinds;
    QList<DaliProvider*> offeredProviders;
    QList<DaliProvider*> prototypes;
    ForwardProvider* forwardProvider = nullptr;
    bool autoConnect = true;
    bool initialized = false;
    std::shared_ptr<ReceivedEntryQueue> entryQueue;

    // Read by worker threads through the forwarding provider.
    struct State
    {
        QList<DaliProvider*> configuredProviders;
        DaliProvider* singleProvider = nullptr;
        bool multiMode = false;
        int activeLine = 0;
    };
    State Snapshot() const;

    mutable std::mutex stateMutex;
    State state;
};
