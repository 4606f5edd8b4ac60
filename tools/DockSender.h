#pragma once

#include <QString>

class IDaliCommunication;

// The sends of the definitions dock's tabs, apart from the widgets: each returns the warning to show,
// empty when there is none. GUI thread; a send blocks until the provider has its result (at most 500 ms
// for an answer of the USB interface).
struct DockSendWarning
{
    QString title;
    QString text;
    bool IsEmpty() const { return text.isEmpty(); }
};

// The command of the "Send command" tab: DTR0 first (always once) when dtrText is given, then the command
// of the standard's frame kind, twice when asked. A DTR text that is no hexadecimal number sends nothing.
// When the DTR frame fails the command stays unsent: it would act on whatever DTR0 the device holds.
DockSendWarning SendDockCommand(IDaliCommunication& communication, int standard, quint32 value, bool twice,
                                const QString* dtrText);
// A 16-bit DAPC frame, never twice.
DockSendWarning SendDockDapc(IDaliCommunication& communication, quint16 value);
// A raw bit pattern through the communication's IManchesterSender; without one nothing is sent and no
// warning given.
DockSendWarning SendDockBits(IDaliCommunication& communication, quint64 value, int bitCount, bool* sent = nullptr);
