#pragma once

#include "bus/SendResult.h"
#include "telegram/DaliLogEntry.h"
#include "telegram/DefinitionTypes.h"

#include <QObject>

class DaliCommandEntry;

// What the program sends through and receives from: the forwarding provider and every bus interface.
// Frames are right-aligned in the quint32; flags bit 0 asks for the frame to be sent twice.
class IDaliCommunication : public QObject
{
    Q_OBJECT

public:
    explicit IDaliCommunication(QObject* parent = nullptr);

    virtual SendResult Send(int frameKind, quint32 frame, int flags) = 0;
    // The entry's frame type and value.
    virtual SendResult SendEntry(const DaliCommandEntry* entry, int flags);
    virtual bool IsFrameTypeSupported(int frameKind) = 0;
    // DALI needs 16-bit, eDALI eDALI and DALI-2 24-bit forward frames; DALI-FW is never reported.
    virtual bool IsStandardSupported(Definitions::Standard::Type standard);
    virtual bool IsConnected() = 0;

signals:
    // The receiver takes ownership of the entry.
    void ReceivedNewEntry(DaliLogEntry* entry);
};

// Entries travel through queued connections and signal spies.
Q_DECLARE_METATYPE(DaliLogEntry*)
