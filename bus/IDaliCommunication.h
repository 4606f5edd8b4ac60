#pragma once

#include "bus/SendResult.h"
#include "telegram/DaliLogEntry.h"
#include "telegram/DefinitionTypes.h"

#include <QObject>

class DaliCommandEntry;

// What the program sends through: the forwarding provider and every bus interface. Frames are
// right-aligned in the quint32; flags bit 0 asks for the frame to be sent twice. Received entries do
// not come back through here: providers hand them to their entry queue (DaliProvider::AddEntry).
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
};

// Entry pointers that do not own (the log model's signals) go through signal spies.
Q_DECLARE_METATYPE(DaliLogEntry*)
