#pragma once

#include "bus/DaliProvider.h"
#include "bus/ProviderKinds.h"
#include "bus/ProviderSpecificEntries.h"
#include "bus/ProviderToolbar.h"

#include <QComboBox>
#include <QDataStream>
#include <QSettings>
#include <QStringList>

// A provider's record in a log file: a 32-bit mark behind its byte count.
class MarkData : public ProviderSpecificData
{
public:
    bool Write(QDataStream& stream) const override
    {
        stream << qint32(4) << mark;
        return true;
    }
    QString ProviderName() const override { return QStringLiteral("TestKind"); }

    quint32 mark = 0;
};

// A provider kind that connects (or fails, saying why) as the test says, reports the bus status it is
// given, adds one combo box to the tool bar and writes down the order of the calls the provider controls
// make on it.
class TestProviderKind : public DaliProvider
{

public:
    TestProviderKind(QObject* parent, const QString& typeName, QStringList* calls = nullptr)
        : DaliProvider(parent), typeName(typeName), calls(calls)
    {
    }

    ~TestProviderKind() override { Note(QStringLiteral("gone")); }

    QString TypeName() const override { return typeName; }
    QString DisplayName() const override { return displayName.isEmpty() ? typeName : displayName; }
    DaliProvider* Clone() override
    {
        auto* clone = new TestProviderKind(this, typeName, calls);
        clone->connectOutcome = connectOutcome;
        clone->connectFailure = connectFailure;
        return clone;
    }
    void Connect() override
    {
        Note(QStringLiteral("connect"));
        SetConnectionStatus(Connecting);
        if (connectOutcome != Connecting) {
            SetConnectionFailure(connectFailure);
            SetConnectionStatus(connectOutcome);
        }
    }
    void Disconnect() override
    {
        Note(QStringLiteral("disconnect"));
        SetConnectionStatus(NotConnected);
    }
    void apply() override { Note(QStringLiteral("apply")); }
    void AddToolbarControls(ProviderToolbar* toolbar) override
    {
        Note(QStringLiteral("add controls"));
        portBox = toolbar->AddComboBox();
    }
    void RemoveToolbarControls() override
    {
        Note(QStringLiteral("remove controls"));
        delete portBox;
        portBox = nullptr;
    }
    DaliLogEntry* ReadEntryData(QDataStream& stream, int frameType, quint32 frame,
                                const QDateTime& timestamp) override
    {
        qint32 count = 0;
        auto* entry = new ProviderSpecificDaliCommandEntry<MarkData>(frame, frameType, timestamp);
        stream >> count >> entry->data.mark;
        return entry;
    }

    void SetBus(BusStatus status)
    {
        busStatus = status;
        emit BusStatusChanged(status);
    }

    const QString typeName;
    QString displayName;
    ConnectionStatus connectOutcome = Connected;
    QString connectFailure; // why a connect with a failure outcome fails; empty: the kind cannot tell
    QComboBox* portBox = nullptr;

private:
    void Note(const QString& call)
    {
        if (calls)
            calls->append(typeName + QLatin1Char(' ') + call);
    }

    QStringList* calls;
};

inline QList<ProviderFactory> TestKinds(const QStringList& names, QStringList* calls = nullptr)
{
    QList<ProviderFactory> kinds;
    for (const QString& name : names)
        kinds.append([name, calls](QObject* parent) { return new TestProviderKind(parent, name, calls); });
    return kinds;
}
