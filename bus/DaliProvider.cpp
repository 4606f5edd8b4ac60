/*
 * Creates providers from a prototype, publishes their connection status and passes their entries
 * to a queue. CreateInstance starts the prototype, clones it and starts the clone;
 * CreateFromSettings then loads the clone. Load and Save open the settings group named by TypeName
 * around LoadSettings and SaveSettings, so a kind works with its own keys only. The empty methods
 * are defaults for kinds that need no such step.
 */
#include "bus/DaliProvider.h"

#include "bus/ReceivedEntryQueue.h"
#include "telegram/DaliLogEntry.h"

#include <QDataStream>
#include <QSettings>
#include <QStringList>

// The parent decides the role: a DaliProvider as parent makes this a clone of it, any other parent
// or none makes it a prototype.
DaliProvider::DaliProvider(QObject* parent)
    : IDaliCommunication(parent), prototype(qobject_cast<DaliProvider*>(parent))
{
    // Reader threads deliver the bus status through queued connections.
    qRegisterMetaType<DaliProvider::BusStatus>("DaliProvider::BusStatus");
    qRegisterMetaType<DaliProvider::ConnectionStatus>("DaliProvider::ConnectionStatus");
}

SendResult DaliProvider::Send(int frameKind, quint32 frame, int flags)
{
    Q_UNUSED(frameKind)
    Q_UNUSED(frame)
    Q_UNUSED(flags)
    return SendResult();
}

bool DaliProvider::IsFrameTypeSupported(int frameKind)
{
    Q_UNUSED(frameKind)
    return false;
}

bool DaliProvider::IsConnected()
{
    return connectionStatus == Connected;
}

bool DaliProvider::Initialize()
{
    initialized = true;
    return true;
}

void DaliProvider::Deinitialize() {}

void DaliProvider::AddToolbarControls(ProviderToolbar* toolbar)
{
    Q_UNUSED(toolbar)
}

void DaliProvider::RemoveToolbarControls() {}

QString DaliProvider::DisplayName() const
{
    return QString();
}

DaliLogEntry* DaliProvider::ReadRawEntryData(QDataStream& stream, const quint8* bytes, int bitCount,
                                             int frameType, const QDateTime& timestamp)
{
    Q_UNUSED(bytes)
    Q_UNUSED(bitCount)
    return DaliProvider::ReadEntryData(stream, frameType, 0, timestamp); // the same leading count
}

DaliLogEntry* DaliProvider::ReadEntryData(QDataStream& stream, int frameType, quint32 frame,
                                          const QDateTime& timestamp)
{
    Q_UNUSED(frameType)
    Q_UNUSED(frame)
    Q_UNUSED(timestamp)
    qint32 size = 0;
    stream >> size;
    return nullptr;
}

bool DaliProvider::IsInitialized() const
{
    return initialized;
}

void DaliProvider::SetConnectionStatus(DaliProvider::ConnectionStatus status)
{
    // The reason is cleared and the status stored before the signal, so a directly connected slot
    // already reads values that belong together.
    if (!IsConnectionFailure(status))
        connectionFailure.clear();
    connectionStatus.store(status);
    emit ConnectionStatusChanged(status);
}

QString DaliProvider::ConnectionFailure() const
{
    // A reason set while the status is still Connecting stays hidden until a failure status
    // follows.
    return IsConnectionFailure(connectionStatus) ? connectionFailure : QString();
}

bool DaliProvider::IsConnectionFailure(int status)
{
    return status == NoDeviceFound || status == NoSuitableDeviceFound || status == ConnectionError;
}

void DaliProvider::LoadSettings(QSettings* settings)
{
    Q_UNUSED(settings)
}

void DaliProvider::SaveSettings(QSettings* settings)
{
    Q_UNUSED(settings)
}

void DaliProvider::Connect() {}

void DaliProvider::Disconnect() {}

void DaliProvider::apply() {}

void DaliProvider::AddEntry(std::unique_ptr<DaliLogEntry> entry)
{
    if (!entry)
        return;
    const int current = line.load();
    if (current != 0 && entry->lineTag < 0x4000)
        entry->lineTag = quint16(0xC000 | current);
    EntryQueue()->Push(this, std::move(entry));
}

std::shared_ptr<ReceivedEntryQueue> DaliProvider::EntryQueue() const
{
    return entryQueue.Get();
}

void DaliProvider::SetEntryQueue(std::shared_ptr<ReceivedEntryQueue> queue)
{
    entryQueue.Set(std::move(queue));
}

DaliProvider* DaliProvider::CreateInstance(QString* failure)
{
    auto noteFailure = [failure](const DaliProvider* failed) {
        if (failure)
            *failure = failed->startFailure.isEmpty() ? tr("It gave no reason.") : failed->startFailure;
    };
    if (failure)
        failure->clear();
    // The failure text stays empty here, so null with an empty text does not mean a failed start.
    if (prototype)
        return nullptr;
    if (!Initialize()) {
        noteFailure(this);
        return nullptr;
    }
    DaliProvider* clone = Clone();
    // Each provider keeps its own reason, so the clone's is read here and the prototype's above.
    if (clone && !clone->Initialize())
        noteFailure(clone);
    return clone;
}

DaliProvider* DaliProvider::CreateFromSettings(QSettings* settings)
{
    // A missing "Type" reads as an invalid value, which equals no type name.
    if (settings->value(QStringLiteral("Type"), QVariant()) != QVariant(TypeName()))
        return nullptr;
    DaliProvider* clone = CreateInstance();
    if (clone)
        clone->Load(settings);
    return clone;
}

void DaliProvider::Load(QSettings* settings)
{
    // LoadSettings must leave the group as it found it, or endGroup would close the wrong one.
    settings->beginGroup(TypeName());
    // An absent key means false, although a provider that was never loaded starts with true.
    autoConnect = settings->value(QStringLiteral("AutoConnect"), false).toBool();
    LoadSettings(settings);
    settings->endGroup();
}

void DaliProvider::Save(QSettings* settings)
{
    // Only a clone clears other groups. The list is taken before beginGroup, as childGroups looks
    // at the current group. A prototype leaves the groups of other kinds alone.
    if (prototype) {
        // A configured provider's group may still hold the group of a kind that was configured before.
        const QStringList groups = settings->childGroups();
        for (const QString& group : groups) {
            if (group != TypeName())
                settings->remove(group);
        }
    }
    settings->beginGroup(TypeName());
    // Stores whether the provider is connected at this moment, not the value that Load read.
    settings->setValue(QStringLiteral("AutoConnect"), connectionStatus == Connected);
    SaveSettings(settings);
    settings->endGroup();
}
